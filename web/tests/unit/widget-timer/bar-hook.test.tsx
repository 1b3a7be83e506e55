import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/preact";
import { useBarTimerView } from "@/widget/timer/use-bar-timer-view";
import { readPomodoroState, writePomodoroState, writeWidgetTimerMode, writeWidgetWorkTimerSnapshot } from "@/widget/preferences";
import { createIdlePomodoroState } from "@/widget/timer/pomodoro";
import { snapshotOf, readTimeLog } from "@/widget/timer/record";
import type { CuePlayer } from "@/widget/timer/ending-cue";
import { inProcessService } from "./service-in-process";

async function advance(ms: number) {
  await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  for (let round = 0; round < 10; round += 1) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}

function Chip(props: { request: ReturnType<typeof inProcessService>["request"]; cue: CuePlayer }) {
  const view = useBarTimerView({ request: props.request, createCue: () => props.cue });
  return <span data-testid="chip">{view.liveLabel}</span>;
}

const quietCue = () => {
  const played: string[] = [];
  const cue: CuePlayer = { play: async (key) => (played.push(String(key)), true), stop: () => {}, close: () => {} };
  return { cue, played };
};

beforeEach(() => {
  window.localStorage.clear();
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date("2026-03-02T10:00:00Z"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  window.localStorage.clear();
});

describe("the bar's timer view", () => {
  it("counts the stored running timer every second and keeps it alive every minute", async () => {
    const service = inProcessService();
    const log = readTimeLog(await service.request("POST", "/api/time-logs/start", { body: { idempotencyKey: "k", roomId: null, timerType: "GENERAL" } }))!;
    await writeWidgetWorkTimerSnapshot(snapshotOf(log));
    render(<Chip request={service.request} cue={quietCue().cue} />);
    await advance(0);
    await advance(5000);
    expect(screen.getByTestId("chip").textContent).toBe("00:05");
    expect(service.calls("PATCH", "/heartbeat")).toHaveLength(0);
    await advance(55_000);
    expect(service.calls("PATCH", `/api/time-logs/${log.id}/heartbeat`)).toHaveLength(1);
    expect(screen.getByTestId("chip").textContent).toBe("01:00");
  });

  it("plays the pomodoro's ending cue once in the last minute and marks it in the shared state", async () => {
    const service = inProcessService();
    const ends = Date.now() + 30_000;
    await writeWidgetTimerMode("pomodoro");
    await writePomodoroState({ ...createIdlePomodoroState(), running: true, phaseEndsAt: ends });
    const { cue, played } = quietCue();
    render(<Chip request={service.request} cue={cue} />);
    await advance(10_000);
    expect(played).toEqual([String(ends)]);
    expect((await readPomodoroState())?.endingSoundCueKey).toBe(ends);
    expect(screen.getByTestId("chip").textContent).toBe("00:20");
    await advance(25_000);
    expect(played).toHaveLength(1);
    const after = await readPomodoroState();
    expect([after?.phase, after?.cyclesCompleted]).toEqual(["break", 1]);
  });
});
