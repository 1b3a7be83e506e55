import { describe, expect, it } from "vitest";
import {
  BREAK_RANGE,
  FOCUS_RANGE,
  advancePomodoro,
  createIdlePomodoroState,
  dueCueKey,
  minutesFieldText,
  pausePomodoro,
  readMinutesField,
  remainingSecondsOf,
  resetPomodoro,
  setPomodoroMinutes,
  startPomodoro,
} from "@/widget/timer/pomodoro";
import { barPomodoroStep } from "@/widget/timer/bar-view";
import { createCuePlayer, type CueAudio, type CueChannel } from "@/widget/timer/ending-cue";

const t0 = 1_800_000_000_000;
const minute = 60_000;

describe("pomodoro phases", () => {
  it("a new state is a 25-minute focus at rest", () => {
    const idle = createIdlePomodoroState();
    expect(remainingSecondsOf(idle, t0)).toBe(1500);
    expect([idle.phase, idle.running, idle.cyclesCompleted]).toEqual(["focus", false, 0]);
  });

  it("pausing with 12 minutes left and starting again runs for 12 minutes", () => {
    const started = startPomodoro(createIdlePomodoroState(), t0);
    const paused = pausePomodoro(started, t0 + 13 * minute);
    expect(remainingSecondsOf(paused, t0 + 60 * minute)).toBe(720);
    const again = startPomodoro(paused, t0 + 60 * minute);
    expect(again.phaseEndsAt).toBe(t0 + 72 * minute);
    expect(remainingSecondsOf(again, t0 + 66 * minute)).toBe(360);
  });

  it("starting after a reset runs a whole focus phase with the chosen minutes", () => {
    const custom = setPomodoroMinutes(createIdlePomodoroState(), 40, 10)!;
    const paused = pausePomodoro(startPomodoro(custom, t0), t0 + 5 * minute);
    const reset = resetPomodoro(paused);
    expect([reset.focusMinutes, reset.breakMinutes, reset.running, reset.cyclesCompleted]).toEqual([40, 10, false, 0]);
    expect(startPomodoro(reset, t0 + 10 * minute).phaseEndsAt).toBe(t0 + 50 * minute);
  });

  it("a remaining time equal to the whole phase starts the whole phase", () => {
    const state = { ...createIdlePomodoroState(), remainingSeconds: 1500 };
    expect(startPomodoro(state, t0).phaseEndsAt).toBe(t0 + 25 * minute);
  });

  it("after the focus phase the break starts by itself and one more cycle is done; after the break, focus", () => {
    const focus = startPomodoro(createIdlePomodoroState(), t0);
    expect(advancePomodoro(focus, t0 + 24 * minute)).toBeNull();
    const rest = advancePomodoro(focus, t0 + 25 * minute + 400)!;
    expect(rest).toMatchObject({ phase: "break", cyclesCompleted: 1, running: true, remainingSeconds: null, endingSoundCueKey: null });
    expect(remainingSecondsOf(rest, t0 + 25 * minute + 400)).toBe(300);
    const next = advancePomodoro(rest, t0 + 31 * minute)!;
    expect([next.phase, next.cyclesCompleted]).toEqual(["focus", 1]);
  });

  it("a paused phase at zero does not move on", () => {
    expect(advancePomodoro({ ...createIdlePomodoroState(), remainingSeconds: 0 }, t0)).toBeNull();
  });

  it("minutes change only at rest, rounded and clamped, and clear the played cue", () => {
    const running = startPomodoro(createIdlePomodoroState(), t0);
    expect(setPomodoroMinutes(running, 30, 5)).toBeNull();
    const changed = setPomodoroMinutes({ ...createIdlePomodoroState(), endingSoundCueKey: 5 }, 95.4, 0)!;
    expect([changed.focusMinutes, changed.breakMinutes, changed.endingSoundCueKey]).toEqual([90, 1, null]);
    expect(remainingSecondsOf(changed, t0)).toBe(5400);
  });

  it.each([
    ["3", 25, FOCUS_RANGE, 5],
    ["45", 25, FOCUS_RANGE, 45],
    ["", 25, FOCUS_RANGE, 25],
    ["ab", 25, FOCUS_RANGE, 25],
    ["123", 25, FOCUS_RANGE, 12],
    ["99", 5, BREAK_RANGE, 30],
    ["0", 5, BREAK_RANGE, 1],
  ])("the field %j (was %i) gives %i", (typed, old, range, minutes) => {
    expect(readMinutesField(typed, old, range)).toBe(minutes);
  });

  it("a minutes field keeps two digits only", () => {
    expect(minutesFieldText("1a2b3")).toBe("12");
  });
});

describe("the ending cue", () => {
  it.each([
    ["61 seconds left", 61, "focus", null, false],
    ["60 seconds left", 60, "focus", null, true],
    ["1 second left", 1, "focus", null, true],
    ["already played", 30, "focus", "same", false],
    ["a break", 30, "break", null, false],
  ] as const)("%s: due %s", (_name, left, phase, played, due) => {
    const ends = t0 + left * 1000;
    const state = { ...createIdlePomodoroState(), phase, running: true, phaseEndsAt: ends, endingSoundCueKey: played ? ends : null };
    expect(dueCueKey(state, t0)).toBe(due ? ends : null);
  });
});

// Windows of one origin: each its own audio element, all on one channel.
function channelHub() {
  const members: CueChannel[] = [];
  return () => {
    const channel: CueChannel = {
      onmessage: null,
      postMessage: (message) => members.filter((other) => other !== channel).forEach((other) => other.onmessage?.({ data: message })),
      close: () => members.splice(members.indexOf(channel), 1),
    };
    members.push(channel);
    return channel;
  };
}

function fakeAudio(outcome: "plays" | "refuses" = "plays") {
  const listeners: (() => void)[] = [];
  const audio: CueAudio & { plays: number; end(): void } = {
    paused: true,
    currentTime: 3,
    volume: 1,
    preload: "",
    plays: 0,
    async play() {
      if (outcome === "refuses") throw new Error("NotAllowedError");
      audio.plays += 1;
      audio.paused = false;
    },
    pause() {
      audio.paused = true;
    },
    addEventListener: (_type, listener) => void listeners.push(listener),
    end() {
      audio.paused = true;
      listeners.forEach((listener) => listener());
    },
  };
  return audio;
}

describe("the cue player", () => {
  it("plays once from the start at volume 0.7, and not again for the same key", async () => {
    const audio = fakeAudio();
    const player = createCuePlayer({ createAudio: () => audio, createChannel: () => null });
    expect(await player.play(1234)).toBe(true);
    expect([audio.plays, audio.currentTime, audio.volume, audio.preload]).toEqual([1, 0, 0.7, "auto"]);
    audio.end();
    expect(await player.play(1234)).toBe(false);
    expect(await player.play("")).toBe(false);
    expect(await player.play(null)).toBe(false);
    expect(audio.plays).toBe(1);
  });

  it("does nothing without audio, and a refused playback counts as not played", async () => {
    expect(await createCuePlayer({ createAudio: () => null, createChannel: () => null }).play(1)).toBe(false);
    const player = createCuePlayer({ createAudio: () => fakeAudio("refuses"), createChannel: () => null });
    expect(await player.play(1)).toBe(false);
  });

  it("a cue another window has played is not played here", async () => {
    const hub = channelHub();
    const first = fakeAudio();
    const second = fakeAudio();
    const here = createCuePlayer({ createAudio: () => first, createChannel: hub });
    const there = createCuePlayer({ createAudio: () => second, createChannel: hub });
    expect(await here.play(99)).toBe(true);
    expect(await there.play(99)).toBe(false);
    expect([first.plays, second.plays]).toEqual([1, 0]);
    here.close();
    there.close();
  });

  it("stopping pauses and rewinds; a new cue stops the one playing", async () => {
    const audio = fakeAudio();
    const player = createCuePlayer({ createAudio: () => audio, createChannel: () => null });
    await player.play(1);
    audio.currentTime = 12;
    expect(await player.play(2)).toBe(true);
    expect(audio.plays).toBe(2);
    player.stop();
    expect([audio.paused, audio.currentTime]).toEqual([true, 0]);
  });
});

describe("the bar's pomodoro step", () => {
  it("a 25-minute focus plays its cue once in its last minute over two windows, then the break starts by itself", async () => {
    const hub = channelHub();
    const audios = [fakeAudio(), fakeAudio()];
    const players = audios.map((audio) => createCuePlayer({ createAudio: () => audio, createChannel: hub }));
    // The shared state: the last write wins, as with the preference.
    let shared = startPomodoro(createIdlePomodoroState(), t0);
    for (let second = 0; second <= 25 * 60; second += 1) {
      for (const player of players) {
        const next = await barPomodoroStep(shared, t0 + second * 1000, player);
        if (next) shared = next;
      }
      if (second === 24 * 60) expect(audios[0].plays + audios[1].plays).toBe(1);
      if (second === 24 * 60 + 10) audios.forEach((audio) => !audio.paused && audio.end());
    }
    expect(audios[0].plays + audios[1].plays).toBe(1);
    expect(shared).toMatchObject({ phase: "break", cyclesCompleted: 1, running: true });
    expect(remainingSecondsOf(shared, t0 + 25 * minute)).toBe(300);
  });

  it("the end of a phase stops a cue still sounding", async () => {
    const audio = fakeAudio();
    const player = createCuePlayer({ createAudio: () => audio, createChannel: () => null });
    const state = startPomodoro(createIdlePomodoroState(), t0);
    await barPomodoroStep(state, t0 + 24.5 * minute, player);
    expect(audio.paused).toBe(false);
    const next = await barPomodoroStep(state, t0 + 25 * minute, player);
    expect(next?.phase).toBe("break");
    expect(audio.paused).toBe(true);
  });
});
