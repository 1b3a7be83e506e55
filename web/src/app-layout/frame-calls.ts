// Calls as the main frame sees them outside the shell (inside it the widget rings): an incoming
// call is shown once the desktop client is known not to be ringing, rings, and is declined by
// itself after 30 s; accepting opens the call and its chat; a caller's cancel drops it; and a
// call the user started that the other side declined is ended here.
import type { ChatRequest, VoiceRoom } from "@/chat/chat-record";
import { shouldShowIncomingCall } from "@/chat/desktop-presence";
import { rowsOf } from "@/chat/messages";
import { INCOMING_CALL_TIMEOUT_MS } from "@/chat/widget-calls";
import type { IncomingCall } from "@/realtime/notification-intake";
import type { VoiceStore } from "@/realtime/voice-store";
import type { VoiceClient, VoiceToken } from "@/voice/voice-client";
import type { CallEffect } from "./use-notification-push";

export const DECLINED_NOTICE_MS = 3000;

export interface FrameCallDeps {
  request: ChatRequest;
  askDesktopActive: () => Promise<unknown>;
  inShell: boolean;
  store: VoiceStore;
  client: VoiceClient;
  ringtone: { start(): void; stop(): void };
  currentUserId: () => string | null;
  markRead: (notificationId: string) => Promise<unknown>;
  navigate: (address: string) => void;
}

export interface FrameCallState {
  incoming: IncomingCall | null;
  accepting: boolean;
  declinedNotice: string | null;
}

const voicePath = (id: string) => `/api/voice/rooms/${encodeURIComponent(id)}`;
const sameSource = (call: IncomingCall, sourceId: string) => call.chatRoomId === sourceId || call.roomId === sourceId;

function readyRoom(store: VoiceStore): VoiceRoom | null {
  const voice = store.getSnapshot().voice;
  return voice.kind === "ready" ? (voice.room as unknown as VoiceRoom) : null;
}

export function chatAddressOf(call: IncomingCall): string {
  return call.roomId ? `/app/chat?roomId=${encodeURIComponent(call.roomId)}` : "/app/chat?mode=direct";
}

export function createFrameCalls(deps: FrameCallDeps) {
  let state: FrameCallState = { incoming: null, accepting: false, declinedNotice: null };
  const listeners = new Set<() => void>();
  const set = (partial: Partial<FrameCallState>) => {
    state = { ...state, ...partial };
    for (const listener of [...listeners]) listener();
  };
  let timeout: ReturnType<typeof setTimeout> | null = null;
  let noticeTimer: ReturnType<typeof setTimeout> | null = null;
  // The call waiting for the presence answer; a cancel meanwhile drops it before it shows.
  let asking: IncomingCall | null = null;
  let disposed = false;

  const markRead = (id: string) => deps.markRead(id).catch(() => {});
  const drop = () => {
    if (timeout) clearTimeout(timeout);
    timeout = null;
    if (state.incoming) deps.ringtone.stop();
    set({ incoming: null, accepting: false });
  };

  const show = (call: IncomingCall) => {
    if (timeout) clearTimeout(timeout);
    set({ incoming: call, accepting: false });
    deps.ringtone.start();
    timeout = setTimeout(() => {
      timeout = null;
      if (state.incoming === call) void decline(call);
    }, INCOMING_CALL_TIMEOUT_MS);
  };

  const decline = async (call: IncomingCall) => {
    const lookup = call.roomId ? `/api/voice/rooms?roomId=${encodeURIComponent(call.roomId)}` : `/api/voice/rooms?chatRoomId=${encodeURIComponent(call.chatRoomId ?? "")}`;
    try {
      const rooms = rowsOf<VoiceRoom>(await deps.request("GET", lookup));
      const open = rooms.find((room) => room.status === "OPEN") ?? rooms[0];
      if (open?.id) await deps.request("PATCH", `${voicePath(open.id)}/decline`);
    } catch {
      // the caller's side times out by itself
    }
    void markRead(call.notificationId);
    if (state.incoming === call) drop();
  };

  const incoming = async (call: IncomingCall, askPresenceFirst: boolean) => {
    if (deps.inShell) return;
    asking = call;
    const shown = askPresenceFirst ? await shouldShowIncomingCall(deps.askDesktopActive) : true;
    if (asking !== call) return;
    asking = null;
    if (shown && !disposed) show(call);
  };

  // The other side declined the call this user started: it ends for everyone.
  const endDeclined = async (sourceId: string) => {
    const room = readyRoom(deps.store);
    const userId = deps.currentUserId();
    if (!room || room.status !== "OPEN" || (room.chatRoomId !== sourceId && room.roomId !== sourceId)) return;
    if (userId === null || room.createdByUserId !== userId) return;
    try {
      const ended = (await deps.request("PATCH", `${voicePath(room.id)}/end`)) as VoiceRoom | null;
      if (ended?.id) deps.store.update({ voice: { kind: "ready", room: ended as unknown as Record<string, unknown> } });
    } catch {
      // the room ends on the service's side anyway
    }
    if (deps.client.getActiveVoiceRoomId() === room.id) await deps.client.disconnectVoiceRoom().catch(() => {});
    deps.ringtone.stop();
    if (noticeTimer) clearTimeout(noticeTimer);
    set({ declinedNotice: "layout.voiceCall.declinedNotice" });
    noticeTimer = setTimeout(() => set({ declinedNotice: null }), DECLINED_NOTICE_MS);
  };

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    handle(effect: CallEffect): Promise<void> {
      if (effect.kind === "incoming-call") return incoming(effect.call, effect.askPresenceFirst);
      if (effect.kind === "drop-incoming-call") {
        if (asking && sameSource(asking, effect.sourceId)) asking = null;
        if (state.incoming && sameSource(state.incoming, effect.sourceId)) drop();
        return Promise.resolve();
      }
      return endDeclined(effect.sourceId);
    },
    decline: () => (state.incoming ? decline(state.incoming) : Promise.resolve()),
    async accept(): Promise<void> {
      const call = state.incoming;
      if (!call || state.accepting) return;
      // Already in a call: this one is only put away.
      const current = readyRoom(deps.store);
      if (current && current.status === "OPEN") {
        void markRead(call.notificationId);
        drop();
        return;
      }
      set({ accepting: true });
      let room: VoiceRoom | null = null;
      try {
        room = (await deps.request("POST", "/api/voice/rooms", { body: { chatRoomId: call.chatRoomId ?? null, roomId: call.roomId ?? null } })) as VoiceRoom | null;
      } catch {
        room = null;
      }
      if (room?.id) {
        deps.store.update({
          expanded: true,
          selectedChatRoomId: room.chatRoomId ?? call.chatRoomId ?? null,
          voice: { kind: "ready", room: room as unknown as Record<string, unknown> },
        });
        try {
          const token = (await deps.request("POST", `${voicePath(room.id)}/token`)) as VoiceToken | null;
          if (token?.serverUrl && token?.token) await deps.client.connectVoiceRoom(room.id, token);
        } catch {
          // the chat page joins again when it finds the user listed in the call
        }
      }
      void markRead(call.notificationId);
      if (state.incoming === call) drop();
      if (room?.id) deps.navigate(chatAddressOf(call));
    },
    dispose() {
      disposed = true;
      if (timeout) clearTimeout(timeout);
      if (noticeTimer) clearTimeout(noticeTimer);
      if (state.incoming) deps.ringtone.stop();
      listeners.clear();
    },
  };
}

export type FrameCalls = ReturnType<typeof createFrameCalls>;
