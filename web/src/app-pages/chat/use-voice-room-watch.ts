// The chat page's hold on the open call: the watch over the voice room, and the page's voice
// controls kept in step with the shared call state it updates.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { RealtimeClient } from "@/realtime/client";
import { getVoiceStore, type VoiceStore } from "@/realtime/voice-store";
import type { ChatRequest, ChatRoom, VoiceRoom } from "@/chat/chat-record";
import { openRoomOf, watchVoiceRoom } from "@/chat/voice-room-watch";
import type { WidgetVoice } from "@/chat/widget-voice";
import type { VoiceClient } from "@/voice/voice-client";

export interface VoiceRoomWatchInput {
  request: ChatRequest;
  realtime: Pick<RealtimeClient, "subscribe">;
  client: VoiceClient;
  userId: string | null;
  chat: ChatRoom | null;
  store?: VoiceStore;
}

export function useVoiceRoomWatch(input: VoiceRoomWatchInput): void {
  const latest = useRef(input);
  latest.current = input;
  const watch = useRef<ReturnType<typeof watchVoiceRoom> | null>(null);
  useEffect(() => {
    const current = latest.current;
    const started = watchVoiceRoom({
      store: current.store ?? getVoiceStore(),
      realtime: current.realtime,
      request: current.request,
      client: current.client,
      currentUserId: () => latest.current.userId,
      shownChat: () => {
        const chat = latest.current.chat;
        if (!chat) return { chatRoomId: null, roomId: null };
        return chat.chatType === "ROOM" ? { chatRoomId: chat.id, roomId: chat.roomId ?? null } : { chatRoomId: chat.id, roomId: null };
      },
    });
    watch.current = started;
    return () => {
      started.stop();
      watch.current = null;
    };
  }, []);
  useEffect(() => watch.current?.check(), [input.chat?.id, input.userId]);
}

// The page's voice controls take the call the shared state holds (after a reload, too), follow the
// room the watch puts there, and let go once it is no longer open.
export function useFollowCallState(voice: WidgetVoice, store: VoiceStore = getVoiceStore()): void {
  useState(() => {
    const room = openRoomOf(store);
    if (room && !voice.getState().voiceRoomId) {
      voice.setVoiceRoomId(room.id, false);
      voice.setVoiceRoom(room);
      voice.setMicMuted(store.getSnapshot().micMuted);
    }
    return null;
  });
  useLayoutEffect(
    () =>
      store.subscribe(() => {
        const call = store.getSnapshot().voice;
        const ours = voice.getState().voiceRoomId;
        if (call.kind !== "ready" || !ours) return;
        const room = call.room as unknown as VoiceRoom;
        if (room?.id !== ours) return;
        if (room.status === "OPEN") {
          if (voice.getState().voiceRoom !== room) voice.setVoiceRoom(room);
        } else void voice.endLocally();
      }),
    [voice, store],
  );
}
