// The voice client over livekit-client. The library is loaded the first time a call connects, so
// pages that never call do not carry it.
import { createListeners, type VoiceClient, type VoiceConnectionChange, type VoiceParticipantChange } from "./voice-client";

type Library = typeof import("livekit-client");
type Room = InstanceType<Library["Room"]>;
type RemoteTrack = { kind: string; sid?: string; attach(element: HTMLMediaElement): HTMLMediaElement; detach(): HTMLMediaElement[] };
type Participant = { identity: string };
type Publication = { kind?: string; isMuted?: boolean };

export function createLivekitVoiceClient(loadLibrary: () => Promise<Library> = () => import("livekit-client")): VoiceClient {
  let room: Room | null = null;
  let activeId: string | null = null;
  let speakers: ReadonlySet<string> = new Set();
  const elements = new Map<string, HTMLMediaElement[]>();
  const speakerListeners = createListeners<ReadonlySet<string>>();
  const connection = createListeners<VoiceConnectionChange>();
  const participants = createListeners<VoiceParticipantChange>();

  const setSpeakers = (next: ReadonlySet<string>) => {
    speakers = next;
    speakerListeners.emit(speakers);
  };
  const detachAll = () => {
    for (const list of elements.values()) list.forEach((element) => element.remove());
    elements.clear();
  };
  const forget = (which: Room) => {
    if (room !== which) return;
    room = null;
    activeId = null;
    detachAll();
    setSpeakers(new Set());
  };

  const attach = (track: RemoteTrack) => {
    if (track.kind !== "audio") return;
    const key = track.sid ?? String(elements.size);
    const element = document.createElement("audio");
    element.autoplay = true;
    element.dataset.voiceTrackId = key;
    // Started muted so autoplay rules let it start; sound comes once it plays.
    element.muted = true;
    element.addEventListener("playing", () => (element.muted = false), { once: true });
    track.attach(element);
    document.body.append(element);
    elements.set(key, [...(elements.get(key) ?? []), element]);
  };
  const detach = (track: RemoteTrack) => {
    const key = track.sid ?? "";
    for (const element of elements.get(key) ?? []) element.remove();
    elements.delete(key);
    track.detach().forEach((element) => element.remove());
  };

  const client: VoiceClient = {
    async connectVoiceRoom(voiceRoomId, token) {
      if (room && activeId === voiceRoomId) return;
      if (room) await client.disconnectVoiceRoom();
      const library = await loadLibrary();
      const { Room, RoomEvent } = library;
      const next = new Room({ adaptiveStream: true, dynacast: true });
      room = next;
      activeId = voiceRoomId;
      next
        .on(RoomEvent.TrackSubscribed, (track: RemoteTrack, _publication: Publication, participant: Participant) => {
          attach(track);
          if (track.kind === "audio") participants.emit({ kind: "mic", identity: participant.identity, micMuted: false });
        })
        .on(RoomEvent.TrackUnsubscribed, (track: RemoteTrack) => detach(track))
        .on(RoomEvent.TrackMuted, (publication: Publication, participant: Participant) => {
          if (publication.kind === "audio") participants.emit({ kind: "mic", identity: participant.identity, micMuted: true });
        })
        .on(RoomEvent.TrackUnmuted, (publication: Publication, participant: Participant) => {
          if (publication.kind === "audio") participants.emit({ kind: "mic", identity: participant.identity, micMuted: false });
        })
        .on(RoomEvent.ParticipantConnected, (participant: Participant) => participants.emit({ kind: "joined", identity: participant.identity }))
        .on(RoomEvent.ParticipantDisconnected, (participant: Participant) => participants.emit({ kind: "left", identity: participant.identity }))
        .on(RoomEvent.ActiveSpeakersChanged, (list: Participant[]) => room === next && setSpeakers(new Set(list.map((p) => p.identity))))
        .on(RoomEvent.Reconnecting, () => room === next && connection.emit({ kind: "reconnecting", voiceRoomId }))
        .on(RoomEvent.Reconnected, () => room === next && connection.emit({ kind: "reconnected", voiceRoomId }))
        .on(RoomEvent.Disconnected, () => {
          if (room !== next) return;
          forget(next);
          connection.emit({ kind: "disconnected", voiceRoomId });
        });
      try {
        await next.connect(token.serverUrl, token.token);
        await next.localParticipant.setMicrophoneEnabled(true);
      } catch (error) {
        forget(next);
        await next.disconnect().catch(() => {});
        throw error;
      }
      connection.emit({ kind: "connected", voiceRoomId });
    },
    async disconnectVoiceRoom() {
      const current = room;
      if (!current) return;
      forget(current);
      await current.disconnect().catch(() => {});
    },
    getActiveVoiceRoomId: () => activeId,
    async setVoiceMicEnabled(on) {
      if (!room) return;
      await room.localParticipant.setMicrophoneEnabled(on);
    },
    onActiveSpeakersChanged(listener) {
      listener(speakers);
      return speakerListeners.add(listener);
    },
    onVoiceConnectionChanged: (listener) => connection.add(listener),
    onParticipantChanged: (listener) => participants.add(listener),
  };
  return client;
}

let windowClient: VoiceClient | null = null;

// The window's one voice client.
export function getVoiceClient(): VoiceClient {
  windowClient ??= createLivekitVoiceClient();
  return windowClient;
}
