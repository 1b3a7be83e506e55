// What the pages need of a voice call library: one room at a time per window, the microphone,
// remote audio that plays by itself, who speaks, and the connection's ups and downs.
export interface VoiceToken {
  serverUrl: string;
  token: string;
}

export type VoiceConnectionKind = "connected" | "reconnecting" | "reconnected" | "disconnected";

export interface VoiceConnectionChange {
  kind: VoiceConnectionKind;
  voiceRoomId: string;
}

export interface VoiceParticipantChange {
  kind: "joined" | "left" | "mic";
  identity: string;
  micMuted?: boolean;
}

export interface VoiceClient {
  // Joining the room that is already active keeps it; another active room is left first. A
  // failed connect leaves the room again and rejects.
  connectVoiceRoom(voiceRoomId: string, token: VoiceToken): Promise<void>;
  disconnectVoiceRoom(): Promise<void>;
  getActiveVoiceRoomId(): string | null;
  setVoiceMicEnabled(on: boolean): Promise<void>;
  // Called at once with the current speakers and then on every change.
  onActiveSpeakersChanged(listener: (identities: ReadonlySet<string>) => void): () => void;
  onVoiceConnectionChanged(listener: (change: VoiceConnectionChange) => void): () => void;
  onParticipantChanged(listener: (change: VoiceParticipantChange) => void): () => void;
}

// A small listener list; a listener that throws does not stop the others.
export function createListeners<T>() {
  const listeners = new Set<(value: T) => void>();
  return {
    add(listener: (value: T) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    emit(value: T) {
      for (const listener of [...listeners]) {
        try {
          listener(value);
        } catch {
          // one listener's fault stays its own
        }
      }
    },
  };
}
