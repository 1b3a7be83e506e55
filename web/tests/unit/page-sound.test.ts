import { describe, expect, it } from "vitest";
import { createSoundPlayback, type SoundBuffer, type SoundEnvironment, type SoundSource } from "@/ui/page-sound";

// A stand-in for Web Audio whose clock the test moves and whose sources the test can end.
function fakeAudio(options: { refuse?: boolean; failFetch?: number } = {}) {
  const log = { order: [] as string[], contexts: 0, fetches: [] as string[], decodes: 0, starts: [] as { src: number; offset: number; loop: boolean; gain: number }[], stops: 0 };
  const sources: (SoundSource & { ended(): void })[] = [];
  let failures = options.failFetch ?? 0;
  const output = {
    currentTime: 0,
    state: "suspended",
    destination: "speakers",
    async resume() {
      log.order.push("resume");
      if (!options.refuse) output.state = "running";
    },
    async decodeAudioData(data: ArrayBuffer): Promise<SoundBuffer> {
      log.decodes += 1;
      log.order.push("decode");
      return { duration: data.byteLength };
    },
    createGain() {
      return { gain: { value: 1 }, connect: () => undefined };
    },
    createBufferSource() {
      let gain = { gain: { value: 1 } };
      const source = {
        buffer: null as SoundBuffer | null,
        loop: false,
        onended: null as (() => void) | null,
        connect(to: unknown) {
          gain = to as typeof gain;
        },
        start(_when?: number, offset = 0) {
          log.starts.push({ src: sources.indexOf(source), offset, loop: source.loop, gain: gain.gain.value });
        },
        stop() {
          log.stops += 1;
        },
        ended() {
          source.onended?.();
        },
      };
      sources.push(source);
      return source;
    },
  };
  const environment: SoundEnvironment = {
    createOutput: () => {
      log.contexts += 1;
      return output;
    },
    fetchBytes: async (src) => {
      log.fetches.push(src);
      if (failures > 0) {
        failures -= 1;
        throw new Error("offline");
      }
      return new ArrayBuffer(src.length);
    },
  };
  return { environment, output, log, sources };
}

describe("page sounds through Web Audio", () => {
  it("fetches and decodes each file once for the page and plays every sound through one output", async () => {
    const audio = fakeAudio();
    const playback = createSoundPlayback(audio.environment);
    const first = playback.create("/sounds/a.mp3");
    const second = playback.create("/sounds/a.mp3");
    const other = playback.create("/sounds/other.mp3");
    first.volume = 0.85;
    await first.play();
    await second.play();
    await other.play();
    expect(audio.log.contexts).toBe(1);
    expect(audio.log.fetches).toEqual(["/sounds/a.mp3", "/sounds/other.mp3"]);
    expect(audio.log.decodes).toBe(2);
    expect(audio.log.starts.map((start) => start.gain)).toEqual([0.85, 1, 1]);
    expect([first.paused, second.paused, other.paused]).toEqual([false, false, false]);
  });

  it("behaves as the media element does: ended, paused, a restart from the beginning, loop and resume", async () => {
    const audio = fakeAudio();
    const playback = createSoundPlayback(audio.environment);
    const sound = playback.create("/sounds/ring.mp3"); // 16 bytes: a 16 s sound here
    let ends = 0;
    sound.addEventListener("ended", () => (ends += 1));
    await sound.play();
    // A second play while it sounds starts nothing new.
    await sound.play();
    expect(audio.log.starts).toHaveLength(1);
    audio.output.currentTime = 4;
    expect(sound.currentTime).toBe(4);
    sound.pause();
    expect(sound.paused).toBe(true);
    expect(sound.currentTime).toBe(4);
    await sound.play();
    expect(audio.log.starts[1]?.offset).toBe(4);
    audio.sources[1]?.ended();
    expect(ends).toBe(1);
    expect(sound.paused).toBe(true);
    // Played again after its end, it starts from the beginning.
    await sound.play();
    expect(audio.log.starts[2]?.offset).toBe(0);
    // A source stopped by a pause reports no end.
    sound.pause();
    audio.sources[2]?.ended();
    expect(ends).toBe(1);

    sound.loop = true;
    sound.currentTime = 0;
    await sound.play();
    expect(audio.log.starts[3]).toMatchObject({ offset: 0, loop: true });
    const copy = sound.cloneNode() as typeof sound;
    expect(copy.loop).toBe(true);
    expect(copy.volume).toBe(1);
  });

  it("rejects the play when the page may not play sound, and plays once it may", async () => {
    const refused = fakeAudio({ refuse: true });
    const sound = createSoundPlayback(refused.environment).create("/sounds/a.mp3");
    await expect(sound.play()).rejects.toThrow();
    expect(sound.paused).toBe(true);
    expect(refused.log.starts).toHaveLength(0);

    const offline = fakeAudio({ failFetch: 1 });
    const later = createSoundPlayback(offline.environment).create("/sounds/a.mp3");
    await expect(later.play()).rejects.toThrow("offline");
    expect(later.paused).toBe(true);
    await later.play();
    expect(offline.log.fetches).toHaveLength(2);
    expect(offline.log.starts).toHaveLength(1);
  });

  it("fetches ahead on load but makes its output only at the first play", async () => {
    const audio = fakeAudio();
    const playback = createSoundPlayback(audio.environment);
    const sound = playback.create("/sounds/a.mp3");
    sound.load();
    playback.create("/sounds/a.mp3").load();
    await new Promise((settle) => setTimeout(settle, 0));
    expect(audio.log.fetches).toEqual(["/sounds/a.mp3"]);
    expect(audio.log.contexts).toBe(0);
    expect(audio.log.decodes).toBe(0);
    await sound.play();
    expect(audio.log.fetches).toEqual(["/sounds/a.mp3"]);
    expect(audio.log.contexts).toBe(1);
    expect(audio.log.decodes).toBe(1);
    // The output is asked to run before the decoding: the web engine may leave a later request unsettled.
    expect(audio.log.order).toEqual(["resume", "decode"]);
  });
});
