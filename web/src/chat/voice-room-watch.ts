// The open call as the chat page follows it: the voice room's pushes and a read of it every 3 s
// while the user waits alone in a call they started (else every 15 s) replace the room in the
// shared call state; a call that is no longer open is left; and a user listed in the call whose
// window is not (after a reload, say) joins it again.
import type { RealtimeClient } from "@/realtime/client";
import { websocketTopics } from "@/realtime/topics";
import type { VoiceStore } from "@/realtime/voice-store";
import type { VoiceClient, VoiceToken } from "@/voice/voice-client";
import { joinedParticipants, type ChatRequest, type VoiceRoom } from "./chat-record";

export const VOICE_ROOM_WAITING_POLL_MS = 3000;
export const VOICE_ROOM_POLL_MS = 15_000;

export interface ShownChatRef {
  chatRoomId: string | null;
  // The project room of a project room's chat.
  roomId: string | null;
}

export interface VoiceRoomWatchDeps {
  store: VoiceStore;
  realtime: Pick<RealtimeClient, "subscribe">;
  request: ChatRequest;
  client: VoiceClient;
  currentUserId: () => string | null;
  shownChat: () => ShownChatRef;
}

const voicePath = (id: string) => `/api/voice/rooms/${encodeURIComponent(id)}`;

export function openRoomOf(store: VoiceStore): VoiceRoom | null {
  const voice = store.getSnapshot().voice;
  if (voice.kind !== "ready") return null;
  const room = voice.room as unknown as VoiceRoom;
  return typeof room?.id === "string" && room.status === "OPEN" ? room : null;
}

// Quick reads while the caller waits for someone to pick up; slow ones once others are in.
export function voiceRoomPollMs(room: VoiceRoom, userId: string | null): number {
  const joined = joinedParticipants(room);
  const waitingAlone = userId !== null && room.createdByUserId === userId && joined.length === 1 && joined[0].userId === userId;
  return waitingAlone ? VOICE_ROOM_WAITING_POLL_MS : VOICE_ROOM_POLL_MS;
}

export function isJoined(room: VoiceRoom, userId: string | null): boolean {
  return userId !== null && joinedParticipants(room).some((participant) => participant.userId === userId);
}

export function belongsToChat(room: VoiceRoom, chat: ShownChatRef): boolean {
  return (chat.chatRoomId !== null && room.chatRoomId === chat.chatRoomId) || (chat.roomId !== null && room.roomId === chat.roomId);
}

export function watchVoiceRoom(deps: VoiceRoomWatchDeps) {
  let watchedId: string | null = null;
  let unsubscribe: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let timerMs = 0;
  let stopped = false;
  let joining = false;
  let lastKind = deps.store.getSnapshot().voice.kind;
  // One try per room: a failed join is not repeated on every read of the room.
  const tried = new Set<string>();
  // Rooms whose connection dropped: the window's own reconnect tries take those.
  const lost = new Set<string>();

  const clearTimer = () => {
    if (timer) clearTimeout(timer);
    timer = null;
  };

  const schedule = (room: VoiceRoom) => {
    const ms = voiceRoomPollMs(room, deps.currentUserId());
    if (timer && ms === timerMs) return;
    clearTimer();
    timerMs = ms;
    timer = setTimeout(() => {
      timer = null;
      void poll(room.id);
    }, ms);
  };

  const replace = (received: unknown) => {
    const room = received as VoiceRoom | null;
    if (stopped || !room || typeof room !== "object" || room.id !== watchedId) return;
    deps.store.update({ voice: { kind: "ready", room: room as unknown as Record<string, unknown> } });
  };

  const poll = async (voiceRoomId: string) => {
    try {
      replace(await deps.request("GET", voicePath(voiceRoomId)));
    } catch {
      // the next read may do better
    }
    const room = openRoomOf(deps.store);
    if (!stopped && room && room.id === voiceRoomId && watchedId === voiceRoomId) schedule(room);
  };

  const rejoinIfNeeded = async (room: VoiceRoom) => {
    const userId = deps.currentUserId();
    if (joining || tried.has(room.id) || lost.has(room.id) || !isJoined(room, userId) || !belongsToChat(room, deps.shownChat())) return;
    if (deps.client.getActiveVoiceRoomId() === room.id) return;
    tried.add(room.id);
    joining = true;
    try {
      const token = (await deps.request("POST", `${voicePath(room.id)}/token`)) as VoiceToken | null;
      if (stopped || openRoomOf(deps.store)?.id !== room.id || !token?.serverUrl || !token?.token) return;
      await deps.client.connectVoiceRoom(room.id, token);
      await deps.client.setVoiceMicEnabled(!deps.store.getSnapshot().micMuted);
    } catch {
      // the user can still leave or start again by hand
    } finally {
      joining = false;
    }
  };

  const sync = () => {
    if (stopped) return;
    const kind = deps.store.getSnapshot().voice.kind;
    const room = openRoomOf(deps.store);
    const id = room?.id ?? null;
    // A call this window has just started is joined by the start itself.
    if (room && lastKind === "starting") tried.add(room.id);
    lastKind = kind;
    if (id !== watchedId) {
      const previous = watchedId;
      unsubscribe?.();
      unsubscribe = null;
      clearTimer();
      watchedId = id;
      // The call this window was in is over for the shared state: its audio goes too.
      if (previous && deps.client.getActiveVoiceRoomId() === previous) void deps.client.disconnectVoiceRoom().catch(() => {});
      if (id) unsubscribe = deps.realtime.subscribe(websocketTopics.voiceRoom(id), replace);
    }
    if (room) {
      schedule(room);
      void rejoinIfNeeded(room);
    }
  };

  const removers = [
    deps.store.subscribe(sync),
    deps.client.onVoiceConnectionChanged((change) => {
      if (change.kind === "disconnected") lost.add(change.voiceRoomId);
      else if (change.kind === "connected" || change.kind === "reconnected") lost.delete(change.voiceRoomId);
    }),
  ];
  sync();

  return {
    // The chat on screen changed: it may be the one whose call to join again.
    check: sync,
    stop() {
      stopped = true;
      removers.forEach((remove) => remove());
      unsubscribe?.();
      clearTimer();
    },
  };
}
