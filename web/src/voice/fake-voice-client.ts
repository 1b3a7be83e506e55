// A voice client for tests: connects succeed or fail as the test scripts them, and the test
// drives the connection changes, speakers and participants by hand.
import { createListeners, type VoiceClient, type VoiceConnectionChange, type VoiceParticipantChange, type VoiceToken } from "./voice-client";

export interface FakeVoiceClient extends VoiceClient {
  connects: { voiceRoomId: string; token: VoiceToken }[];
  disconnects: number;
  micEnabled: boolean | null;
  // The next n connects reject.
  failConnects(count: number, error?: Error): void;
  failMic(error?: Error): void;
  dropConnection(): void;
  emitConnection(kind: VoiceConnectionChange["kind"]): void;
  emitSpeakers(identities: string[]): void;
  emitParticipant(change: VoiceParticipantChange): void;
}

export function createFakeVoiceClient(): FakeVoiceClient {
  let active: string | null = null;
  let failures: Error[] = [];
  let micFailure: Error | null = null;
  let speakers: ReadonlySet<string> = new Set();
  const speakerListeners = createListeners<ReadonlySet<string>>();
  const connection = createListeners<VoiceConnectionChange>();
  const participants = createListeners<VoiceParticipantChange>();

  const fake: FakeVoiceClient = {
    connects: [],
    disconnects: 0,
    micEnabled: null,
    async connectVoiceRoom(voiceRoomId, token) {
      if (active === voiceRoomId) return;
      if (active) await fake.disconnectVoiceRoom();
      fake.connects.push({ voiceRoomId, token });
      const failure = failures.shift();
      if (failure) throw failure;
      active = voiceRoomId;
      fake.micEnabled = true;
      connection.emit({ kind: "connected", voiceRoomId });
    },
    async disconnectVoiceRoom() {
      if (!active) return;
      active = null;
      fake.disconnects += 1;
      speakers = new Set();
      speakerListeners.emit(speakers);
    },
    getActiveVoiceRoomId: () => active,
    async setVoiceMicEnabled(on) {
      if (micFailure) {
        const failure = micFailure;
        micFailure = null;
        throw failure;
      }
      fake.micEnabled = on;
    },
    onActiveSpeakersChanged(listener) {
      listener(speakers);
      return speakerListeners.add(listener);
    },
    onVoiceConnectionChanged: (listener) => connection.add(listener),
    onParticipantChanged: (listener) => participants.add(listener),
    failConnects(count, error = new Error("connect failed")) {
      failures = [...failures, ...Array.from({ length: count }, () => error)];
    },
    failMic(error = new Error("microphone refused")) {
      micFailure = error;
    },
    dropConnection() {
      const room = active;
      if (!room) return;
      active = null;
      speakers = new Set();
      speakerListeners.emit(speakers);
      connection.emit({ kind: "disconnected", voiceRoomId: room });
    },
    emitConnection(kind) {
      if (active) connection.emit({ kind, voiceRoomId: active });
    },
    emitSpeakers(identities) {
      speakers = new Set(identities);
      speakerListeners.emit(speakers);
    },
    emitParticipant: (change) => participants.emit(change),
  };
  return fake;
}
