import { describe, expect, it } from "vitest";
import { barLiveLabel, barPreview, type BarTimerSources } from "@/widget/timer/bar-view";
import { createIdlePomodoroState, startPomodoro } from "@/widget/timer/pomodoro";
import { timerRowOf } from "@/widget/timer/record";

const now = Date.parse("2026-03-02T10:00:00Z");
const row = (status: string, lastStartedAt: string | null = "2026-03-02T09:58:00Z") =>
  timerRowOf({ id: "t1", status, timerType: "WORK", roomId: "r1", startedAt: "2026-03-02T09:00:00Z", lastStartedAt, durationSeconds: 30 }, "Launch");
const sources = (fields: Partial<BarTimerSources>): BarTimerSources => ({ mode: null, kind: null, personal: null, pomodoro: null, row: null, ...fields });

describe("the bar's timer label", () => {
  it.each([
    ["work, running", sources({ row: row("RUNNING") }), "02:30"],
    ["work, paused: what it holds, not advancing", sources({ row: row("PAUSED") }), "00:30"],
    ["work, ended", sources({ row: row("ENDED") }), "00:00"],
    ["work, no row", sources({}), "00:00"],
    ["personal stopwatch", sources({ kind: "personal", personal: { elapsedSeconds: 40, running: true, startedAt: now - 2000 } }), "00:42"],
    ["personal, nothing stored", sources({ kind: "personal" }), "00:00"],
    ["pomodoro without a state", sources({ mode: "pomodoro" }), "25:00"],
    ["pomodoro running", sources({ mode: "pomodoro", pomodoro: startPomodoro(createIdlePomodoroState(), now - 60_000) }), "24:00"],
  ])("%s: %s", (_name, given, label) => {
    expect(barLiveLabel(given, now)).toBe(label);
  });

  it("the clock mode shows the local time", () => {
    expect(barLiveLabel(sources({ mode: "clock" }), now)).toMatch(/^\d\d:00:00$/);
  });
});

describe("the bar's timer preview", () => {
  it("work: the row's label and room, else that none runs", () => {
    expect(barPreview(sources({ row: row("RUNNING") }), now)).toEqual({
      label: "widget.timer.tabTimer",
      headline: "02:30",
      subline: [{ key: "widget.timer.workTimer" }, { text: "Launch" }],
    });
    expect(barPreview(sources({}), now).subline).toEqual([{ key: "widget.timer.noneRunning" }]);
  });

  it("personal: recording while it runs, else the stopwatch's name", () => {
    const running = { elapsedSeconds: 0, running: true, startedAt: now };
    expect(barPreview(sources({ kind: "personal", personal: running }), now).subline).toEqual([{ key: "widget.timer.recording" }]);
    expect(barPreview(sources({ kind: "personal" }), now).subline).toEqual([{ key: "widget.timer.kindPersonal" }]);
  });

  it("pomodoro: the phase, the cycles and, at rest, that it is paused", () => {
    const resting = { ...createIdlePomodoroState(), cyclesCompleted: 2 };
    expect(barPreview(sources({ mode: "pomodoro", pomodoro: resting }), now)).toEqual({
      label: "widget.timer.tabPomodoro",
      headline: "25:00",
      subline: [{ key: "widget.timer.pomodoroFocus" }, { key: "widget.timer.pomodoroCycles", values: { value: 2 } }, { key: "widget.timer.pause" }],
    });
    const running = startPomodoro(resting, now);
    expect(barPreview(sources({ mode: "pomodoro", pomodoro: running }), now).subline).toHaveLength(2);
  });

  it("clock: the time and the date", () => {
    const preview = barPreview(sources({ mode: "clock" }), now);
    expect(preview.label).toBe("widget.timer.tabClock");
    expect(preview.subline[0].text).toMatch(/2026/);
  });
});
