// Calls as the widget windows see them. The bar watches the realtime notifications: an incoming
// call opens the chat window, rings, and is declined by itself after 30 s; a declined or
// cancelled call ends here too. The chat window shows the cards and accepts.
import type { IncomingCall } from "@/realtime/notification-intake";
import { rowsOf } from "./messages";
import type { ChatRequest, VoiceRoom } from "./chat-record";
import { joinedParticipants } from "./chat-record";
import type { WidgetVoice } from "./widget-voice";

export const INCOMING_CALL_TIMEOUT_MS = 30_000;
export const CALL_ANNOUNCE_AGAIN_MS = 700;
export const OUTGOING_RING_LIMIT_MS = 45_000;
export const OUTGOING_POLL_MS = 3000;
export const OUTGOING_NOTICE_MS = 3000;

export type { IncomingCall };

export interface WidgetCallDeps {
  request: ChatRequest;
  voice: WidgetVoice;
  inShell: boolean;
  currentUserId: () => string | null;
  emitIncomingCall: (call: IncomingCall | null) => void;
  openChatWindow: (selectedRoomId: string | null) => Promise<unknown>;
  setFloatsOverFullscreen: (enabled: boolean) => Promise<unknown>;
  ringtone: { start: () => void; stop: () => void };
  announceChat: () => void;
}

export interface WidgetCallState {
  incoming: IncomingCall | null;
  accepting: boolean;
  outgoingRinging: boolean;
  outgoingNotice: string | null;
}

interface Notification {
  id?: unknown;
  sourceType?: unknown;
  sourceId?: unknown;
  title?: unknown;
  createdAt?: unknown;
}

const voiceRoomsPath = (query: "roomId" | "chatRoomId", id: string) => `/api/voice/rooms?${query}=${encodeURIComponent(id)}`;
const voicePath = (id: string) => `/api/voice/rooms/${encodeURIComponent(id)}`;
const markRead = (request: ChatRequest, notificationId: string) =>
  request("PATCH", `/api/notifications/${encodeURIComponent(notificationId)}/read`).catch(() => {});

const sameCallSource = (call: IncomingCall, sourceId: string) => call.chatRoomId === sourceId || call.roomId === sourceId;

function openRoomOf(reply: unknown): VoiceRoom | null {
  const rooms = Array.isArray(reply) ? (reply as VoiceRoom[]) : reply && typeof reply === "object" && "id" in reply ? [reply as VoiceRoom] : rowsOf<VoiceRoom>(reply);
  return rooms.find((room) => room.status === "OPEN") ?? rooms[0] ?? null;
}

export function createWidgetCalls(deps: WidgetCallDeps) {
  let state: WidgetCallState = { incoming: null, accepting: false, outgoingRinging: false, outgoingNotice: null };
  const listeners = new Set<() => void>();
  const set = (partial: Partial<WidgetCallState>) => {
    state = { ...state, ...partial };
    for (const listener of [...listeners]) listener();
  };
  let pendingTimers: ReturnType<typeof setTimeout>[] = [];
  let noticeTimer: ReturnType<typeof setTimeout> | null = null;
  let outgoing: { voiceRoomId: string; stopRing: ReturnType<typeof setTimeout>; poll: ReturnType<typeof setInterval> } | null = null;

  const clearPending = () => {
    pendingTimers.forEach(clearTimeout);
    pendingTimers = [];
  };
  const ringing = () => state.incoming !== null || (outgoing !== null && state.outgoingRinging);
  const updateRing = () => (ringing() ? deps.ringtone.start() : deps.ringtone.stop());

  // The call goes away in this window and the others.
  const dropCall = () => {
    const had = state.incoming !== null;
    clearPending();
    set({ incoming: null });
    deps.emitIncomingCall(null);
    if (had) void deps.setFloatsOverFullscreen(false).catch(() => {});
    updateRing();
  };

  const showNotice = (key: string) => {
    if (noticeTimer) clearTimeout(noticeTimer);
    set({ outgoingNotice: key });
    noticeTimer = setTimeout(() => set({ outgoingNotice: null }), OUTGOING_NOTICE_MS);
  };

  const lookUpVoiceRoom = async (call: { roomId?: string; chatRoomId?: string }): Promise<VoiceRoom | null> => {
    if (call.roomId) return openRoomOf(await deps.request("GET", voiceRoomsPath("roomId", call.roomId)));
    if (call.chatRoomId) return openRoomOf(await deps.request("GET", voiceRoomsPath("chatRoomId", call.chatRoomId)));
    return null;
  };

  const stopOutgoing = () => {
    if (!outgoing) return;
    clearTimeout(outgoing.stopRing);
    clearInterval(outgoing.poll);
    outgoing = null;
    set({ outgoingRinging: false });
    updateRing();
  };

  // The other side declined the call this user started: it ends here.
  const endDeclinedCall = async (room: VoiceRoom) => {
    await deps.request("PATCH", `${voicePath(room.id)}/end`).catch(() => {});
    stopOutgoing();
    await deps.voice.endLocally();
    deps.ringtone.stop();
    showNotice("layout.voiceCall.declinedNotice");
  };

  const handleDeclined = async (notificationId: string, sourceId: string) => {
    try {
      let room = openRoomOf(await deps.request("GET", voiceRoomsPath("chatRoomId", sourceId)).catch(() => null));
      if (!room) room = openRoomOf(await deps.request("GET", voiceRoomsPath("roomId", sourceId)).catch(() => null));
      if (room && room.status === "OPEN" && room.createdByUserId === deps.currentUserId()) await endDeclinedCall(room);
    } finally {
      await markRead(deps.request, notificationId);
    }
  };

  const api = {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    // The bar's part: every realtime notification passes here.
    async handleNotification(notification: Notification): Promise<void> {
      if (typeof notification?.id !== "string") return;
      const id = notification.id;
      const type = String(notification.sourceType ?? "");
      const sourceId = typeof notification.sourceId === "string" && notification.sourceId ? notification.sourceId : null;
      if ((type === "VOICE_CALL" || type === "VOICE_CALL_ROOM") && sourceId) {
        const call: IncomingCall = { callerName: String(notification.title ?? ""), notificationId: id };
        if (type === "VOICE_CALL_ROOM") call.roomId = sourceId;
        else call.chatRoomId = sourceId;
        api.showIncomingCall(call);
        if (deps.inShell) {
          await deps.openChatWindow(sourceId).catch(() => {});
        }
        return;
      }
      if (type === "VOICE_CALL_DECLINED") {
        if (sourceId) await handleDeclined(id, sourceId);
        else await markRead(deps.request, id);
        return;
      }
      if (type === "VOICE_CALL_CANCELED") {
        if (sourceId && state.incoming && sameCallSource(state.incoming, sourceId)) dropCall();
        await markRead(deps.request, id);
      }
    },

    showIncomingCall(call: IncomingCall) {
      clearPending();
      set({ incoming: call });
      deps.emitIncomingCall(call);
      void deps.setFloatsOverFullscreen(true).catch(() => {});
      updateRing();
      // A chat window that has only just loaded hears of the call with the second announcement.
      pendingTimers.push(
        setTimeout(() => {
          if (state.incoming !== call) return;
          deps.emitIncomingCall(call);
          void deps.setFloatsOverFullscreen(true).catch(() => {});
        }, CALL_ANNOUNCE_AGAIN_MS),
      );
      pendingTimers.push(
        setTimeout(() => {
          if (state.incoming === call) void api.decline(call);
        }, INCOMING_CALL_TIMEOUT_MS),
      );
    },

    // Another window's announcement: only the card follows it, the ringing stays with the bar.
    takeAnnouncedCall(call: IncomingCall | null) {
      set({ incoming: call });
    },

    async decline(call: IncomingCall) {
      try {
        const room = await lookUpVoiceRoom(call).catch(() => null);
        if (room) await deps.request("PATCH", `${voicePath(room.id)}/decline`).catch(() => {});
      } finally {
        await markRead(deps.request, call.notificationId);
        if (state.incoming === call || state.incoming?.notificationId === call.notificationId) dropCall();
      }
    },

    async accept(call: IncomingCall) {
      if (state.accepting) return;
      set({ accepting: true });
      try {
        const room = (await deps.request("POST", "/api/voice/rooms", {
          body: { chatRoomId: call.chatRoomId ?? null, roomId: call.roomId ?? null },
        })) as VoiceRoom;
        deps.voice.setVoiceRoomId(room.id);
        deps.voice.setVoiceRoom(room);
        deps.voice.setConnectionLabel("Voice room opened");
        deps.announceChat();
        if (deps.inShell) await deps.openChatWindow(call.roomId ?? call.chatRoomId ?? null).catch(() => {});
        try {
          if (await deps.voice.join(room.id)) deps.voice.setConnectionLabel("widget.chat.voiceReconnected");
          else deps.voice.setConnectionLabel("Voice room open; token failed");
        } catch {
          deps.voice.setConnectionLabel("Voice room open; token failed");
        }
      } catch {
        // the card goes away all the same; the caller may ring again
      } finally {
        set({ accepting: false });
        await markRead(deps.request, call.notificationId);
        dropCall();
      }
    },

    // Outgoing ringing follows the page's voice room: open, started by this user, nobody else in.
    followVoiceRoom(room: VoiceRoom | null) {
      const ringsOut =
        room !== null && room.status === "OPEN" && room.createdByUserId === deps.currentUserId() && joinedParticipants(room).length <= 1;
      if (!ringsOut || !room) {
        if (outgoing) stopOutgoing();
        return;
      }
      if (outgoing?.voiceRoomId === room.id) return;
      stopOutgoing();
      const since = Date.parse(room.createdAt ?? "") || 0;
      const target = { chatRoomId: room.chatRoomId ?? null, roomId: room.roomId ?? null };
      const poll = setInterval(async () => {
        const reply = await deps.request("GET", "/api/notifications?page=0&size=10&status=UNREAD").catch(() => null);
        const found = rowsOf<Notification & { id: string }>(reply).find(
          (entry) =>
            entry.sourceType === "VOICE_CALL_DECLINED" &&
            entry.sourceId === (target.chatRoomId ?? target.roomId) &&
            (Date.parse(String(entry.createdAt ?? "")) || 0) >= since,
        );
        if (!found || outgoing?.voiceRoomId !== room.id) return;
        await endDeclinedCall(room);
        await markRead(deps.request, found.id);
      }, OUTGOING_POLL_MS);
      const stopRing = setTimeout(() => {
        set({ outgoingRinging: false });
        updateRing();
      }, OUTGOING_RING_LIMIT_MS);
      outgoing = { voiceRoomId: room.id, stopRing, poll };
      set({ outgoingRinging: true });
      updateRing();
    },

    // The caller gives up before anyone answered.
    async cancelOutgoing() {
      const voiceRoomId = outgoing?.voiceRoomId ?? deps.voice.getState().voiceRoomId;
      if (voiceRoomId) await deps.request("PATCH", `${voicePath(voiceRoomId)}/end`).catch(() => {});
      stopOutgoing();
      await deps.voice.endLocally();
      deps.ringtone.stop();
    },

    dispose() {
      clearPending();
      stopOutgoing();
      if (noticeTimer) clearTimeout(noticeTimer);
      deps.ringtone.stop();
    },
  };
  return api;
}

export type WidgetCalls = ReturnType<typeof createWidgetCalls>;

// The bar's watch: every notification the realtime channel brings goes through the calls.
export function watchCallNotifications(
  realtime: { subscribe(destination: string, handler: (payload: unknown) => void): () => void },
  destination: string,
  calls: Pick<WidgetCalls, "handleNotification">,
): () => void {
  return realtime.subscribe(destination, (payload) => void calls.handleNotification(payload as Notification).catch(() => {}));
}
