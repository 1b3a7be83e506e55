// The voice call of one widget window: the shared voice room id, joining through the voice
// client, the microphone, leaving, and a lost connection tried again every 4 s for 30 s.
import type { VoiceClient, VoiceToken } from "@/voice/voice-client";
import type { ChatRequest, VoiceRoom } from "./chat-record";

export const VOICE_RECONNECT_INTERVAL_MS = 4000;
export const VOICE_RECONNECT_GIVE_UP_MS = 30_000;
export const VOICE_NOTICE_MS = 4000;
export const VOICE_ENDED_NOTICE_MS = 4000;

export interface WidgetVoiceState {
  voiceRoomId: string | null;
  voiceRoom: VoiceRoom | null;
  speaking: ReadonlySet<string>;
  micMuted: boolean;
  participantMics: Record<string, boolean>;
  connectionLabel: string | null;
  notice: string | null;
  endedNotice: string | null;
  busy: boolean;
  failure: string | null;
}

export interface WidgetVoiceDeps {
  request: ChatRequest;
  client: VoiceClient;
  // Tells the other widget windows which voice room this one is in.
  emitVoiceRoomId: (voiceRoomId: string | null) => void;
  // The chat counter rises and "chat" is announced.
  announceChat: () => void;
  recordUsage: (eventType: string, itemId?: string) => void;
  log?: (message: string, error: unknown) => void;
  now?: () => number;
}

export interface VoiceTarget {
  roomId: string | null;
  chatRoomId: string | null;
  voiceRoomId: string | null;
  isDirectChat: boolean;
}

const voicePath = (id: string) => `/api/voice/rooms/${encodeURIComponent(id)}`;

export function createWidgetVoice(deps: WidgetVoiceDeps) {
  const now = deps.now ?? (() => Date.now());
  const log = deps.log ?? ((message: string, error: unknown) => console.warn(message, error));
  let state: WidgetVoiceState = {
    voiceRoomId: null,
    voiceRoom: null,
    speaking: new Set(),
    micMuted: false,
    participantMics: {},
    connectionLabel: null,
    notice: null,
    endedNotice: null,
    busy: false,
    failure: null,
  };
  const listeners = new Set<() => void>();
  const set = (partial: Partial<WidgetVoiceState>) => {
    state = { ...state, ...partial };
    for (const listener of [...listeners]) listener();
  };
  const timers = new Map<string, ReturnType<typeof setTimeout>>();
  const flash = (field: "notice" | "endedNotice", key: string, ms: number) => {
    clearTimeout(timers.get(field));
    set({ [field]: key });
    timers.set(
      field,
      setTimeout(() => set({ [field]: null }), ms),
    );
  };

  let reconnect: { voiceRoomId: string; startedAt: number; timer: ReturnType<typeof setTimeout> | null } | null = null;
  let disposed = false;

  const endReconnect = () => {
    if (reconnect?.timer) clearTimeout(reconnect.timer);
    reconnect = null;
  };

  const readRoom = async (voiceRoomId: string): Promise<VoiceRoom | null> => {
    const room = (await deps.request("GET", voicePath(voiceRoomId))) as VoiceRoom | null;
    return room ?? null;
  };
  const fetchToken = async (voiceRoomId: string): Promise<VoiceToken> =>
    (await deps.request("POST", `${voicePath(voiceRoomId)}/token`)) as VoiceToken;

  // Connects to the room; without serverUrl or token it does nothing and says so.
  const join = async (voiceRoomId: string, given?: VoiceToken | null): Promise<boolean> => {
    const token = given ?? (await fetchToken(voiceRoomId));
    if (!token?.serverUrl || !token?.token) return false;
    await deps.client.connectVoiceRoom(voiceRoomId, token);
    await deps.client.setVoiceMicEnabled(true);
    set({ micMuted: false });
    return true;
  };

  const clearVoice = () => {
    set({ voiceRoomId: null, voiceRoom: null, speaking: new Set(), participantMics: {}, micMuted: false });
    deps.emitVoiceRoomId(null);
  };

  const tryAgain = () => {
    const target = reconnect;
    if (!target || disposed) return;
    target.timer = setTimeout(async () => {
      if (reconnect !== target) return;
      target.timer = null;
      try {
        if (!(await join(target.voiceRoomId))) throw new Error("no voice token");
        if (reconnect !== target) return;
        const room = await readRoom(target.voiceRoomId).catch(() => state.voiceRoom);
        endReconnect();
        set({ voiceRoomId: target.voiceRoomId, voiceRoom: room });
        deps.emitVoiceRoomId(target.voiceRoomId);
        deps.announceChat();
        flash("notice", "widget.chat.voiceReconnected", VOICE_NOTICE_MS);
      } catch {
        if (reconnect !== target) return;
        if (now() - target.startedAt < VOICE_RECONNECT_GIVE_UP_MS) {
          tryAgain();
          return;
        }
        endReconnect();
        await deps.request("PATCH", `${voicePath(target.voiceRoomId)}/leave`).catch(() => {});
        await deps.client.disconnectVoiceRoom().catch(() => {});
        clearVoice();
        flash("notice", "widget.chat.voiceDisconnected", VOICE_NOTICE_MS);
        deps.announceChat();
      }
    }, VOICE_RECONNECT_INTERVAL_MS);
  };

  const startReconnect = (voiceRoomId: string) => {
    if (reconnect) return;
    reconnect = { voiceRoomId, startedAt: now(), timer: null };
    tryAgain();
  };

  const removers = [
    deps.client.onActiveSpeakersChanged((speaking) => set({ speaking })),
    deps.client.onParticipantChanged((change) => {
      if (change.kind === "mic") set({ participantMics: { ...state.participantMics, [change.identity]: Boolean(change.micMuted) } });
      else deps.announceChat();
    }),
    deps.client.onVoiceConnectionChanged((change) => {
      if (change.kind === "reconnecting" || change.kind === "reconnected") {
        const key = change.kind === "reconnecting" ? "widget.chat.voiceReconnecting" : "widget.chat.voiceReconnected";
        set({ connectionLabel: key });
        flash("notice", key, VOICE_NOTICE_MS);
      } else if (change.kind === "disconnected" && change.voiceRoomId === state.voiceRoomId) {
        set({ speaking: new Set(), participantMics: {} });
        flash("notice", "widget.chat.voiceReconnecting", VOICE_NOTICE_MS);
        startReconnect(change.voiceRoomId);
      }
    }),
  ];

  // Voice buttons run one at a time.
  const exclusive = async (failureKey: string, action: () => Promise<void>): Promise<boolean> => {
    if (state.busy) return false;
    set({ busy: true, failure: null });
    try {
      await action();
      return true;
    } catch {
      set({ failure: failureKey });
      return false;
    } finally {
      set({ busy: false });
    }
  };

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    // Another window announced the voice room it is in (or none).
    takeSharedVoiceRoomId(voiceRoomId: string | null) {
      if (voiceRoomId === null) set({ voiceRoomId: null, voiceRoom: null, speaking: new Set() });
      else set({ voiceRoomId });
    },
    setVoiceRoom(room: VoiceRoom | null) {
      set({ voiceRoom: room });
    },
    setVoiceRoomId(voiceRoomId: string | null, announce = true) {
      set({ voiceRoomId });
      if (announce) deps.emitVoiceRoomId(voiceRoomId);
    },
    // A page that takes over a call (after a reload) keeps the microphone as the user left it.
    setMicMuted(muted: boolean) {
      set({ micMuted: muted });
    },
    setConnectionLabel(label: string | null) {
      set({ connectionLabel: label });
    },
    join,
    async start(target: VoiceTarget): Promise<boolean> {
      if (!target.roomId && !target.chatRoomId) {
        set({ connectionLabel: "Select a room first" });
        return false;
      }
      return exclusive("widget.chat.voiceStartFailed", async () => {
        let room: VoiceRoom;
        try {
          room = (await deps.request("POST", "/api/voice/rooms", {
            body: target.roomId ? { roomId: target.roomId } : { chatRoomId: target.chatRoomId },
          })) as VoiceRoom;
        } catch (error) {
          log("[widget voice] createVoiceRoom failed", error);
          throw error;
        }
        set({ voiceRoomId: room.id, voiceRoom: room });
        deps.emitVoiceRoomId(room.id);
        const read = await readRoom(room.id).catch(() => null);
        if (read) set({ voiceRoom: read });
        set({ connectionLabel: "Voice room opened" });
        let token: VoiceToken;
        try {
          token = await fetchToken(room.id);
        } catch (error) {
          log("[widget voice] getVoiceToken failed", error);
          set({ connectionLabel: "Voice room open; token failed" });
          deps.announceChat();
          throw error;
        }
        set({ connectionLabel: "Voice token issued" });
        if (token?.serverUrl && token?.token) {
          try {
            await join(room.id, token);
            set({ connectionLabel: "widget.chat.voiceReconnected" });
          } catch (error) {
            log("[widget voice] join failed", error);
            set({ connectionLabel: "Token issued; check microphone permission" });
          }
        }
        deps.recordUsage("voice:start", room.id);
        deps.announceChat();
      });
    },
    async toggleMic(target: VoiceTarget): Promise<boolean> {
      const voiceRoomId = target.voiceRoomId ?? state.voiceRoomId;
      if (!voiceRoomId) return false;
      return exclusive("widget.chat.micToggleFailed", async () => {
        const muted = !state.micMuted;
        await deps.request("PATCH", `${voicePath(voiceRoomId)}/mic`, { body: { micStatus: muted ? "MUTED" : "UNMUTED" } });
        await deps.client.setVoiceMicEnabled(!muted);
        set({ micMuted: muted, connectionLabel: muted ? "Mic muted" : "Mic live" });
        deps.recordUsage(muted ? "voice:mic-muted" : "voice:mic-live", voiceRoomId);
        deps.announceChat();
      });
    },
    async leave(target: VoiceTarget): Promise<boolean> {
      const voiceRoomId = target.voiceRoomId ?? state.voiceRoomId;
      if (!voiceRoomId) return false;
      return exclusive("widget.chat.voiceLeaveFailed", async () => {
        endReconnect();
        await deps.client.disconnectVoiceRoom();
        // A one-to-one call ends for both; elsewhere only this user leaves.
        await deps.request("PATCH", `${voicePath(voiceRoomId)}/${target.isDirectChat ? "end" : "leave"}`);
        clearVoice();
        set({ connectionLabel: "Voice left" });
        flash("endedNotice", "widget.chat.voiceEnded", VOICE_ENDED_NOTICE_MS);
        deps.recordUsage("voice:leave", voiceRoomId);
        deps.announceChat();
      });
    },
    // The call is over from elsewhere (declined, cancelled): no more tries, no more audio.
    async endLocally() {
      endReconnect();
      await deps.client.disconnectVoiceRoom().catch(() => {});
      clearVoice();
    },
    isReconnecting: () => reconnect !== null,
    dispose() {
      disposed = true;
      endReconnect();
      removers.forEach((remove) => remove());
      timers.forEach(clearTimeout);
      void deps.client.disconnectVoiceRoom().catch(() => {});
    },
  };
}

export type WidgetVoice = ReturnType<typeof createWidgetVoice>;
