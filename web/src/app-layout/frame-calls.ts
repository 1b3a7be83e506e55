// Calls as the main frame sees them. Outside the shell (inside it the widget rings) an incoming
// call is shown once the desktop client is known not to be ringing, rings, and is declined by
// itself after 30 s; accepting opens the call and its chat; a caller's cancel drops it. A call the
// user started rings out for at most 45 s while nobody else is in, and ends here when the other
// side declines it; in a call, the user's own speaking is marked in the shared call state.
import { joinedParticipants, type ChatRequest, type VoiceRoom } from "@/chat/chat-record";
import { shouldShowIncomingCall } from "@/chat/desktop-presence";
import { rowsOf } from "@/chat/messages";
import { INCOMING_CALL_TIMEOUT_MS, OUTGOING_POLL_MS, OUTGOING_RING_LIMIT_MS } from "@/chat/widget-calls";
import type { IncomingCall } from "@/realtime/notification-intake";
import type { VoiceStore } from "@/realtime/voice-store";
import type { VoiceClient, VoiceToken } from "@/voice/voice-client";
import type { CallEffect } from "./use-notification-push";

export const DECLINED_NOTICE_MS = 3000;
export const DECLINES_PATH = "/api/notifications?page=0&size=10";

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
  outgoingRinging: boolean;
  declinedNotice: string | null;
}

const voicePath = (id: string) => `/api/voice/rooms/${encodeURIComponent(id)}`;
const sameSource = (call: IncomingCall, sourceId: string) => call.chatRoomId === sourceId || call.roomId === sourceId;

interface NotificationRow {
  id?: unknown;
  sourceType?: unknown;
  sourceId?: unknown;
  createdAt?: unknown;
}

// The user started it and nobody else has picked up.
export function ringsOut(room: VoiceRoom | null, userId: string | null): room is VoiceRoom {
  return room !== null && room.status === "OPEN" && userId !== null && room.createdByUserId === userId && joinedParticipants(room).length <= 1;
}

// The decline of this call: for its chat (else its project room), not older than the call.
export function declineOf(rows: readonly NotificationRow[], room: VoiceRoom): (NotificationRow & { id: string }) | null {
  const source = room.chatRoomId ?? room.roomId;
  const since = Date.parse(room.createdAt ?? "") || 0;
  const found = rows.find(
    (row) =>
      typeof row.id === "string" &&
      row.sourceType === "VOICE_CALL_DECLINED" &&
      row.sourceId === source &&
      (Date.parse(String(row.createdAt ?? "")) || 0) >= since,
  );
  return (found as (NotificationRow & { id: string }) | undefined) ?? null;
}

function readyRoom(store: VoiceStore): VoiceRoom | null {
  const voice = store.getSnapshot().voice;
  return voice.kind === "ready" ? (voice.room as unknown as VoiceRoom) : null;
}

export function chatAddressOf(call: IncomingCall): string {
  return call.roomId ? `/app/chat?roomId=${encodeURIComponent(call.roomId)}` : "/app/chat?mode=direct";
}

export function createFrameCalls(deps: FrameCallDeps) {
  let state: FrameCallState = { incoming: null, accepting: false, outgoingRinging: false, declinedNotice: null };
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
  let outgoing: { voiceRoomId: string; stopRing: ReturnType<typeof setTimeout>; poll: ReturnType<typeof setTimeout> | null } | null = null;
  let ringing = false;

  // One ringtone for both ways; it starts from the beginning each time it starts.
  const updateRing = () => {
    const wanted = state.incoming !== null || state.outgoingRinging;
    if (wanted === ringing) return;
    ringing = wanted;
    if (wanted) deps.ringtone.start();
    else deps.ringtone.stop();
  };

  const markRead = (id: string) => deps.markRead(id).catch(() => {});
  const drop = () => {
    if (timeout) clearTimeout(timeout);
    timeout = null;
    set({ incoming: null, accepting: false });
    updateRing();
  };

  const show = (call: IncomingCall) => {
    if (timeout) clearTimeout(timeout);
    set({ incoming: call, accepting: false });
    updateRing();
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
    stopOutgoing();
    if (noticeTimer) clearTimeout(noticeTimer);
    set({ declinedNotice: "layout.voiceCall.declinedNotice" });
    noticeTimer = setTimeout(() => set({ declinedNotice: null }), DECLINED_NOTICE_MS);
  };

  function stopOutgoing() {
    if (outgoing) {
      clearTimeout(outgoing.stopRing);
      if (outgoing.poll) clearTimeout(outgoing.poll);
    }
    outgoing = null;
    if (state.outgoingRinging) set({ outgoingRinging: false });
    updateRing();
  }

  // Every 3 s, while the call still rings out, the inbox is read for the other side's decline.
  const pollDeclines = (room: VoiceRoom) => {
    const target = outgoing;
    if (!target) return;
    target.poll = setTimeout(async () => {
      target.poll = null;
      const rows = await deps.request("GET", DECLINES_PATH).then(rowsOf<NotificationRow>, () => []);
      if (outgoing !== target) return;
      const decline = declineOf(rows, room);
      if (!decline) return pollDeclines(room);
      await endDeclined(typeof decline.sourceId === "string" ? decline.sourceId : "");
      void markRead(decline.id);
    }, OUTGOING_POLL_MS);
  };

  const followCallState = () => {
    if (disposed) return;
    const room = readyRoom(deps.store);
    if (!ringsOut(room, deps.currentUserId())) return stopOutgoing();
    if (outgoing?.voiceRoomId === room.id) return;
    stopOutgoing();
    const stopRing = setTimeout(() => {
      set({ outgoingRinging: false });
      updateRing();
    }, OUTGOING_RING_LIMIT_MS);
    outgoing = { voiceRoomId: room.id, stopRing, poll: null };
    set({ outgoingRinging: true });
    updateRing();
    pollDeclines(room);
  };

  // In the call (listed in the open room, not ringing out): the user's own voice marks speaking.
  const followSpeakers = (speakers: ReadonlySet<string>) => {
    const room = readyRoom(deps.store);
    const userId = deps.currentUserId();
    const inCall =
      room !== null && room.status === "OPEN" && !state.outgoingRinging && joinedParticipants(room).some((entry) => entry.userId === userId);
    const speaking = inCall && userId !== null && speakers.has(userId);
    if (speaking !== deps.store.getSnapshot().isSpeaking) deps.store.update({ isSpeaking: speaking });
  };

  const removers = [deps.store.subscribe(followCallState), deps.client.onActiveSpeakersChanged(followSpeakers)];
  followCallState();

  return {
    getState: () => state,
    // The signed-in user became known: a call of theirs may be ringing out.
    refresh: followCallState,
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
      removers.forEach((remove) => remove());
      if (timeout) clearTimeout(timeout);
      if (noticeTimer) clearTimeout(noticeTimer);
      stopOutgoing();
      if (ringing) deps.ringtone.stop();
      ringing = false;
      listeners.clear();
    },
  };
}

export type FrameCalls = ReturnType<typeof createFrameCalls>;
