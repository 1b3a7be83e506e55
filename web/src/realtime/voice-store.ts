// The call state that the windows of the origin share: kept in sessionStorage while a call is
// ready, and kept in step between windows over a broadcast channel.
export type VoiceCall =
  | { kind: "idle" }
  | { kind: "ready"; room: Record<string, unknown> }
  | { kind: "starting" }
  | { kind: "blocked"; reason?: string };

export interface VoiceState {
  expanded: boolean;
  selectedChatRoomId: string | null;
  voice: VoiceCall;
  micMuted: boolean;
  isSpeaking: boolean;
  calleeLabel: string | null;
}

export const VOICE_STORE_KEY = "teroa:voice-store";
export const VOICE_STORE_CHANNEL = "teroa:voice-store-sync";

export const INITIAL_VOICE_STATE: VoiceState = Object.freeze({
  expanded: false,
  selectedChatRoomId: null,
  voice: { kind: "idle" },
  micMuted: false,
  isSpeaking: false,
  calleeLabel: null,
}) as VoiceState;

type SyncMessage = { type: "request" } | { type: "sync"; snapshot: VoiceState };

export interface VoiceStore {
  subscribe(listener: () => void): () => void;
  getSnapshot(): VoiceState;
  update(partial: Partial<VoiceState>): void;
}

// A ready call comes back without the speaking flag: that is live audio, not state.
function adopt(snapshot: unknown): VoiceState {
  const value = snapshot as VoiceState | null;
  if (value && typeof value === "object" && value.voice?.kind === "ready") return { ...INITIAL_VOICE_STATE, ...value, isSpeaking: false };
  return INITIAL_VOICE_STATE;
}

export function createVoiceStore(options: { storage?: Storage | null; channel?: BroadcastChannel | null } = {}): VoiceStore {
  const storage = options.storage !== undefined ? options.storage : typeof sessionStorage !== "undefined" ? sessionStorage : null;
  const channel =
    options.channel !== undefined ? options.channel : typeof BroadcastChannel === "function" ? new BroadcastChannel(VOICE_STORE_CHANNEL) : null;
  const listeners = new Set<() => void>();

  let state = INITIAL_VOICE_STATE;
  try {
    const text = storage?.getItem(VOICE_STORE_KEY);
    if (text) state = adopt(JSON.parse(text));
  } catch {
    state = INITIAL_VOICE_STATE;
  }

  const persist = () => {
    try {
      if (state.voice.kind === "ready") storage?.setItem(VOICE_STORE_KEY, JSON.stringify(state));
      else storage?.removeItem(VOICE_STORE_KEY);
    } catch {
      // A full or missing storage only loses the state across a reload.
    }
  };
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const post = (message: SyncMessage) => {
    try {
      channel?.postMessage(message);
    } catch {
      // A closed channel: this window goes on alone.
    }
  };

  if (channel) {
    channel.onmessage = (event: MessageEvent<SyncMessage>) => {
      const message = event.data;
      if (message?.type === "request") post({ type: "sync", snapshot: state });
      else if (message?.type === "sync") {
        state = adopt(message.snapshot);
        persist();
        notify();
      }
    };
    post({ type: "request" });
  }

  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getSnapshot: () => state,
    update(partial) {
      state = { ...state, ...partial };
      persist();
      post({ type: "sync", snapshot: state });
      notify();
    },
  };
}

let windowStore: VoiceStore | null = null;

export function getVoiceStore(): VoiceStore {
  windowStore ??= createVoiceStore();
  return windowStore;
}
