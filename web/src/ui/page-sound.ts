// The pages' sounds, played through Web Audio: one audio context per page, each sound file fetched
// and decoded once. A media element would make the web engine register the page as a media player
// on the desktop's session bus, and without a bus it complains on standard error for every element.
// A sound keeps the part of the media element's behaviour the pages use (play from the start or
// where it was paused, pause, loop, volume, "ended"), so that they sound at the same moments.

export interface PageSound {
  readonly src: string;
  readonly paused: boolean;
  currentTime: number;
  volume: number;
  loop: boolean;
  preload: string;
  // Resolves once the sound is playing; rejects when the page may not play sound.
  play(): Promise<void>;
  pause(): void;
  // Fetches the file ahead of the first play.
  load(): void;
  addEventListener(type: "ended", listener: () => void): void;
  cloneNode(deep?: boolean): unknown;
}

// What this module needs of the Web Audio interfaces, so that tests can stand in for them.
export interface SoundOutput {
  readonly currentTime: number;
  readonly state: string;
  readonly destination: unknown;
  resume(): Promise<void>;
  decodeAudioData(data: ArrayBuffer): Promise<SoundBuffer>;
  createGain(): SoundGain;
  createBufferSource(): SoundSource;
}
export interface SoundBuffer {
  readonly duration: number;
}
export interface SoundGain {
  gain: { value: number };
  connect(to: unknown): unknown;
}
export interface SoundSource {
  buffer: SoundBuffer | null;
  loop: boolean;
  onended: (() => void) | null;
  connect(to: unknown): unknown;
  start(when?: number, offset?: number): void;
  stop(): void;
}

export interface SoundEnvironment {
  createOutput: () => SoundOutput;
  fetchBytes: (src: string) => Promise<ArrayBuffer>;
}

const browserEnvironment = (): SoundEnvironment | null =>
  typeof AudioContext === "function"
    ? {
        createOutput: () => new AudioContext() as unknown as SoundOutput,
        fetchBytes: async (src) => {
          const response = await fetch(src);
          if (!response.ok) throw new Error(`sound ${src}: ${response.status}`);
          return response.arrayBuffer();
        },
      }
    : null;

// One output and one decoded buffer per file for the whole page. The output is made at the first
// play, not before: the web engine registers its media player as soon as an output starts.
export function createSoundPlayback(environment: SoundEnvironment) {
  let output: SoundOutput | null = null;
  const fetched = new Map<string, Promise<ArrayBuffer>>();
  const buffers = new Map<string, Promise<SoundBuffer>>();
  const out = () => (output ??= environment.createOutput());
  // Failures are forgotten, so that the next play tries again.
  const bytes = (src: string) => {
    let loading = fetched.get(src);
    if (!loading) {
      loading = environment.fetchBytes(src);
      loading.catch(() => fetched.delete(src));
      fetched.set(src, loading);
    }
    return loading;
  };
  const buffer = (src: string) => {
    let decoded = buffers.get(src);
    if (!decoded) {
      // Decoding takes the bytes over: they are fetched once, decoded once.
      decoded = bytes(src).then((data) => out().decodeAudioData(data));
      decoded.catch(() => {
        buffers.delete(src);
        fetched.delete(src);
      });
      buffers.set(src, decoded);
    }
    return decoded;
  };

  const create = (src: string): PageSound => {
    let paused = true;
    let offset = 0; // seconds into the sound where it was paused or is to start
    let startedAt = 0; // the output's time when the running source started at `offset`
    let duration = 0;
    let volume = 1;
    let loop = false;
    let source: SoundSource | null = null;
    let gain: SoundGain | null = null;
    let starting: Promise<void> | null = null;
    const ended: (() => void)[] = [];

    const position = () => {
      if (paused || !source || !output) return offset;
      const at = offset + (output.currentTime - startedAt);
      return loop && duration > 0 ? at % duration : Math.min(at, duration);
    };
    const detach = () => {
      const running = source;
      source = null;
      if (!running) return;
      running.onended = null;
      try {
        running.stop();
      } catch {
        // it had ended already
      }
    };
    const begin = (decoded: SoundBuffer, context: SoundOutput) => {
      detach();
      duration = decoded.duration;
      if (offset >= duration) offset = 0;
      if (!gain) {
        gain = context.createGain();
        gain.connect(context.destination);
      }
      gain.gain.value = volume;
      const next = context.createBufferSource();
      next.buffer = decoded;
      next.loop = loop;
      next.connect(gain);
      next.onended = () => {
        if (source !== next) return;
        source = null;
        paused = true;
        offset = duration;
        for (const listener of ended) listener();
      };
      startedAt = context.currentTime;
      next.start(0, offset);
      source = next;
    };

    const sound: PageSound = {
      src,
      get paused() {
        return paused;
      },
      get currentTime() {
        return position();
      },
      set currentTime(value: number) {
        offset = Math.max(0, value);
        if (!paused && source && output) void buffer(src).then((decoded) => !paused && output && begin(decoded, output));
      },
      get volume() {
        return volume;
      },
      set volume(value: number) {
        volume = Math.min(1, Math.max(0, value));
        if (gain) gain.gain.value = volume;
      },
      get loop() {
        return loop;
      },
      set loop(value: boolean) {
        loop = value;
        if (source) source.loop = value;
      },
      preload: "auto",
      play() {
        if (!paused) return starting ?? Promise.resolve();
        paused = false;
        starting = (async () => {
          try {
            // Asked to run before the file is decoded: a resume asked for later may never settle.
            const context = out();
            const running = context.state === "running" ? Promise.resolve() : context.resume();
            const decoded = await buffer(src);
            await running;
            if (context.state !== "running") throw new DOMException("the page may not play sound", "NotAllowedError");
            if (!paused) begin(decoded, context);
          } catch (error) {
            paused = true;
            throw error;
          } finally {
            starting = null;
          }
        })();
        return starting;
      },
      pause() {
        if (paused) return;
        offset = position();
        paused = true;
        detach();
      },
      load() {
        void bytes(src).catch(() => {});
      },
      addEventListener(type, listener) {
        if (type === "ended") ended.push(listener);
      },
      cloneNode() {
        const copy = create(src);
        copy.loop = loop;
        return copy;
      },
    };
    return sound;
  };
  return { create };
}

let pagePlayback: ReturnType<typeof createSoundPlayback> | null | undefined;

// A sound of this page; a media element where the page has no Web Audio.
export function createPageSound(src: string): PageSound {
  if (pagePlayback === undefined) {
    const environment = browserEnvironment();
    pagePlayback = environment ? createSoundPlayback(environment) : null;
  }
  return pagePlayback ? pagePlayback.create(src) : (new Audio(src) as unknown as PageSound);
}
