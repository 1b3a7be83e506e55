import { createPageSound } from "@/ui/page-sound";

// The sound before a focus phase ends: one sound per window, and a channel over which the
// windows of the origin tell each other which cue has been played, so that it sounds once.
export const POMODORO_SOUND_URL = "/sounds/teroa-pomodoro.mp3";
export const POMODORO_CUE_CHANNEL = "teroa:pomodoro-ending-sound";
export const POMODORO_CUE_VOLUME = 0.7;

export interface CueAudio {
  paused: boolean;
  currentTime: number;
  volume: number;
  preload: string;
  play(): Promise<void>;
  pause(): void;
  addEventListener(type: "ended", listener: () => void): void;
}

export interface CueChannel {
  postMessage(message: unknown): void;
  onmessage: ((event: { data: unknown }) => void) | null;
  close(): void;
}

export interface CuePlayerOptions {
  createAudio?: () => CueAudio | null;
  createChannel?: () => CueChannel | null;
}

export interface CuePlayer {
  // Plays the cue of this key unless it was played in any window; true when it sounded.
  play(key: string | number | null): Promise<boolean>;
  stop(): void;
  close(): void;
}

const defaultAudio = (): CueAudio | null =>
  typeof AudioContext === "function" || typeof Audio === "function" ? createPageSound(POMODORO_SOUND_URL) : null;
const defaultChannel = (): CueChannel | null =>
  typeof BroadcastChannel === "function" ? (new BroadcastChannel(POMODORO_CUE_CHANNEL) as unknown as CueChannel) : null;

export function createCuePlayer(options: CuePlayerOptions = {}): CuePlayer {
  const played = new Set<string>();
  let playing: string | null = null;
  let audio: CueAudio | null | undefined;
  const channel = (options.createChannel ?? defaultChannel)();
  if (channel)
    channel.onmessage = (event) => {
      const message = event.data as { type?: unknown; cueKey?: unknown } | null;
      if (message?.type === "played" && (typeof message.cueKey === "string" || typeof message.cueKey === "number"))
        played.add(String(message.cueKey));
    };

  const element = (): CueAudio | null => {
    if (audio !== undefined) return audio;
    audio = (options.createAudio ?? defaultAudio)();
    if (audio) {
      audio.preload = "auto";
      audio.volume = POMODORO_CUE_VOLUME;
      const sound = audio;
      sound.addEventListener("ended", () => {
        sound.currentTime = 0;
        playing = null;
      });
    }
    return audio;
  };

  const stop = () => {
    if (audio) {
      audio.pause();
      audio.currentTime = 0;
    }
    playing = null;
  };

  return {
    async play(given) {
      const sound = element();
      const key = given === null || given === undefined ? "" : String(given);
      if (!sound || key === "" || played.has(key) || playing === key) return false;
      if (playing !== null) stop();
      if (!sound.paused) return false;
      playing = key;
      try {
        sound.currentTime = 0;
        sound.volume = POMODORO_CUE_VOLUME;
        await sound.play();
      } catch {
        if (playing === key) playing = null;
        return false;
      }
      played.add(key);
      try {
        channel?.postMessage({ cueKey: given, type: "played" });
      } catch {
        // the other windows then learn of it from the shared state
      }
      return true;
    },
    stop,
    close() {
      stop();
      if (channel) {
        channel.onmessage = null;
        channel.close();
      }
    },
  };
}
