import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { WidgetTimerFrame } from "@/widget/surfaces/timer-frame";
import type { BubbleFrameHost } from "@/widget/surfaces/bubble-frame";
import type { WidgetMode } from "@/widget/query";
import { readPersonalTimerState, readPomodoroState, readWidgetTimerMode } from "@/widget/preferences";
import { inProcessService } from "./service-in-process";
import { idleBubbleHost, noRowActions } from "../bubble-host";

// Time moves on; then the promise chains it started (service answers, preference reads) settle.
async function advance(ms: number) {
  await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  for (let round = 0; round < 10; round += 1) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}
const shown = (id: string) => screen.getByTestId(id).textContent;
const tab = (name: string) => screen.getByRole("tab", { name });
const stopwatch = () => within(screen.getByTestId("stopwatch-value").parentElement!);

beforeEach(() => {
  window.localStorage.clear();
  window.localStorage.setItem("teroa-locale", "en");
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date("2026-03-02T10:00:00Z"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  window.localStorage.clear();
});

// The window around the panel, as the page frame lends it; nothing here talks to a shell.
function windowHost(mode: WidgetMode, request: BubbleFrameHost["request"]): BubbleFrameHost {
  return idleBubbleHost({ request, windowId: "timer", mode });
}
const frame = (request: BubbleFrameHost["request"], roomId: string | null, mode: WidgetMode) => (
  <WidgetTimerFrame request={request} roomId={roomId} host={windowHost(mode, request)} actions={noRowActions} />
);

async function open(options: { roomId?: string | null; ghost?: boolean; service?: ReturnType<typeof inProcessService> } = {}) {
  const service = options.service ?? inProcessService();
  const view = render(frame(service.request, options.roomId ?? null, options.ghost ? "GHOST" : "DEFAULT"));
  await advance(0);
  // The page remembers the last mode shown; each test starts from the timer.
  if (!options.ghost) fireEvent.click(screen.getAllByRole("tab")[1]);
  await advance(0);
  return { service, view };
}

describe("the work timer in the panel", () => {
  it("starts, runs, pauses and then holds its time, in the panel and the ghost form", async () => {
    const { service, view } = await open();
    expect(shown("work-timer-value")).toBe("00:00");
    expect(screen.getByText("General timer")).toBeTruthy();
    fireEvent.click(screen.getByTestId("work-timer-button"));
    await advance(0);
    expect(service.calls("POST", "/api/time-logs/start")).toHaveLength(1);
    expect(screen.getByTestId("work-timer-button").textContent).toBe("Pause");
    expect(screen.getByTestId("work-timer-button").getAttribute("title")).toBe("Pause recording work time");
    await advance(5000);
    expect(shown("work-timer-value")).toBe("00:05");
    fireEvent.click(screen.getByTestId("work-timer-button"));
    await advance(0);
    expect(service.calls("PATCH", "/pause")).toHaveLength(1);
    expect(screen.getByText("Paused")).toBeTruthy();
    expect(screen.getByTestId("work-timer-button").textContent).toBe("Resume");
    await advance(10_000);
    expect(shown("work-timer-value")).toBe("00:05");
    view.rerender(frame(service.request, null, "GHOST"));
    await advance(0);
    expect(shown("ghost-value")).toBe("00:05");
    expect(screen.getByText("General timer")).toBeTruthy();
    await advance(5000);
    expect(shown("ghost-value")).toBe("00:05");
  });

  it("a start refused because a timer runs elsewhere shows the notice, then the running timer; the notice goes after 4.2 s", async () => {
    const service = inProcessService();
    await service.request("POST", "/api/time-logs/start", { body: { idempotencyKey: "other-device", roomId: "room-1", timerType: "WORK" } });
    await open({ service, roomId: "room-1" });
    expect(shown("work-timer-value")).toBe("00:00");
    await advance(7000);
    fireEvent.click(screen.getByTestId("work-timer-button"));
    await advance(0);
    expect(screen.getByRole("status").textContent).toBe("A timer is already running. Pause it first, or keep working with it.");
    expect(shown("work-timer-value")).toBe("00:07");
    expect(screen.getByText("Work timer · Sample project room")).toBeTruthy();
    await advance(4100);
    expect(screen.queryByRole("status")).not.toBeNull();
    await advance(200);
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("shows that it waits to sync when the service's dashboard cannot be read", async () => {
    const service = inProcessService();
    service.refuse("GET", "/api/dashboard/work", 500, "SERVER_500");
    await open({ service });
    expect(screen.getByText("Waiting to sync with the server")).toBeTruthy();
  });
});

describe("the stopwatch", () => {
  it("paused at 00:42 and started again it goes on from 00:42; reset returns to 00:00", async () => {
    await open();
    fireEvent.click(tab("Personal stopwatch"));
    await advance(0);
    expect(stopwatch().queryByText("Reset")).toBeNull();
    fireEvent.click(screen.getByTestId("stopwatch-button"));
    await advance(42_000);
    expect(shown("stopwatch-value")).toBe("00:42");
    fireEvent.click(screen.getByTestId("stopwatch-button"));
    await advance(10_000);
    expect(shown("stopwatch-value")).toBe("00:42");
    expect(await readPersonalTimerState()).toEqual({ elapsedSeconds: 42, running: false, startedAt: null });
    fireEvent.click(screen.getByTestId("stopwatch-button"));
    await advance(3000);
    expect(shown("stopwatch-value")).toBe("00:45");
    fireEvent.click(stopwatch().getByText("Reset"));
    await advance(0);
    expect(shown("stopwatch-value")).toBe("00:00");
    expect(await readPersonalTimerState()).toEqual({ elapsedSeconds: 0, running: false, startedAt: null });
  });

  it("keeps running while another view is shown, and the chosen mode is stored", async () => {
    await open();
    fireEvent.click(tab("Personal stopwatch"));
    fireEvent.click(screen.getByTestId("stopwatch-button"));
    fireEvent.click(tab("Clock"));
    await advance(5000);
    expect(await readWidgetTimerMode()).toBe("clock");
    expect(screen.getByText(/^\d\d:00:05$/)).toBeTruthy();
    fireEvent.click(tab("Timer"));
    await advance(0);
    expect(shown("stopwatch-value")).toBe("00:05");
  });

  it("follows another window's stopwatch", async () => {
    await open();
    fireEvent.click(tab("Personal stopwatch"));
    const { writePersonalTimerState } = await import("@/widget/preferences");
    await act(() => writePersonalTimerState({ elapsedSeconds: 90, running: false, startedAt: null }));
    expect(shown("stopwatch-value")).toBe("01:30");
  });
});

describe("the pomodoro view", () => {
  it("switches tabs with the arrow keys, wrapping", async () => {
    await open();
    fireEvent.keyDown(tab("Timer"), { key: "ArrowRight" });
    await advance(0);
    expect(tab("Pomodoro").getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(tab("Pomodoro"), { key: "ArrowRight" });
    await advance(0);
    expect(tab("Clock").getAttribute("aria-selected")).toBe("true");
  });

  it("'+' at 90 focus minutes does nothing; typing 3 in the focus field sets 5", async () => {
    await open();
    fireEvent.click(tab("Pomodoro"));
    await advance(0);
    const field = screen.getByRole("textbox", { name: "Focus" }) as HTMLInputElement;
    fireEvent.input(field, { target: { value: "95" } });
    fireEvent.keyDown(field, { key: "Enter" });
    await advance(0);
    expect(shown("pomodoro-remaining")).toBe("90:00");
    const up = screen.getByRole("button", { name: "Focus 5 minutes more" }) as HTMLButtonElement;
    expect(up.disabled).toBe(true);
    fireEvent.click(up);
    await advance(0);
    expect((await readPomodoroState())?.focusMinutes).toBe(90);
    fireEvent.input(field, { target: { value: "3" } });
    fireEvent.blur(field);
    await advance(0);
    expect(field.value).toBe("5");
    expect(shown("pomodoro-remaining")).toBe("05:00");
    expect((screen.getByRole("button", { name: "Focus 5 minutes less" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("runs its focus, moves on to the break by itself and counts the cycle; minutes are locked while it runs", async () => {
    await open();
    fireEvent.click(tab("Pomodoro"));
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    const field = screen.getByRole("textbox", { name: "Focus" }) as HTMLInputElement;
    fireEvent.input(field, { target: { value: "25" } });
    fireEvent.blur(field);
    await advance(0);
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    await advance(0);
    expect((screen.getByRole("button", { name: "Break 1 minute more" }) as HTMLButtonElement).disabled).toBe(true);
    await advance(12 * 60_000);
    expect(shown("pomodoro-remaining")).toBe("13:00");
    // Past the end by 30 s in one stretch: the phase moves on once, not at every later second.
    await advance(13 * 60_000 + 30_000);
    expect(document.querySelector(".teroa-timer-ring-text")!.textContent).toBe("04:30Break");
    expect(screen.getByText("Cycles done 1")).toBeTruthy();
    expect(await readPomodoroState()).toMatchObject({ phase: "break", cyclesCompleted: 1, running: true });
  });

  it("in Korean, the labels read in Korean", async () => {
    window.localStorage.setItem("teroa-locale", "ko");
    await open();
    expect(tab("뽀모도로")).toBeTruthy();
    expect(screen.getByText("일반 타이머")).toBeTruthy();
  });
});
