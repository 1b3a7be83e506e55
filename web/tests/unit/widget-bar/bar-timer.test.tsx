import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { inProcessService } from "../widget-timer/service-in-process";
import { loadFramework } from "@/shell/bridge/load-framework";
import { DesktopWidgetPage } from "@/widget/page";
import { AUTH_SESSION_KEY } from "@/widget/session";
import {
  readPomodoroState,
  writePersonalTimerState,
  writePomodoroState,
  writeWidgetTimerKind,
  writeWidgetTimerMode,
  writeWidgetWorkTimerSnapshot,
} from "@/widget/preferences";
import { createIdlePomodoroState } from "@/widget/timer/pomodoro";
import { POMODORO_SOUND_URL } from "@/widget/timer/ending-cue";
import { readTimeLog, snapshotOf } from "@/widget/timer/record";
import { useBarTimerView } from "@/widget/timer/use-bar-timer-view";
import { WidgetTimerFrame } from "@/widget/surfaces/timer-frame";
import type { BubbleFrameHost } from "@/widget/surfaces/bubble-frame";
import type { WidgetServiceRequest } from "@/widget/service";
import { idleBubbleHost } from "../bubble-host";
import { sessionFor } from "../service-fixture";

// The realtime channel stays quiet here.
vi.mock("@/realtime/client", () => ({
  getChatRealtimeClient: () => ({ subscribe: () => () => {}, publish: () => false, isOpen: () => true, onReconnect: () => () => {} }),
}));

// Time moves on; then the promise chains it started (shell answers, preference reads) settle.
async function advance(ms: number) {
  await act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
  for (let round = 0; round < 10; round += 1) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
}

// Every audio element of every window in this document; only the pomodoro cue's plays are kept.
const sounds = vi.hoisted(() => ({ cuePlays: [] as number[] }));
class CountingAudio {
  paused = true;
  currentTime = 0;
  volume = 1;
  preload = "";
  private endedListeners: (() => void)[] = [];
  constructor(readonly src = "") {}
  play() {
    if (this.src === POMODORO_SOUND_URL) sounds.cuePlays.push(Date.now());
    this.paused = false;
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  addEventListener(type: string, listener: () => void) {
    if (type === "ended") this.endedListeners.push(listener);
  }
  cloneNode() {
    return new CountingAudio(this.src);
  }
  removeAttribute() {}
  load() {}
}

const parked = (activeBubble: string) => ({ activeBubble, windowId: activeBubble, mode: "MINIMIZED", windowVisible: false, alwaysOnTop: true });

let shell: FakeShell | null = null;
let service: ReturnType<typeof inProcessService>;
let request: WidgetServiceRequest;

beforeEach(async () => {
  await loadFramework();
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(new Date("2026-03-02T10:00:00Z"));
  vi.stubGlobal("Audio", CountingAudio);
  sounds.cuePlays.length = 0;
  service = inProcessService();
  request = async (method, path, options) => (path === "/api/me" ? { id: "user-1" } : service.request(method, path, options));
  shell = installFakeShell({ label: "teroa-widget-bar", replies: { get_widget_bar_items: [parked("timer"), parked("todo")] } });
  window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token" })));
  window.localStorage.setItem("teroa-locale", "en");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  shell?.uninstall();
  shell = null;
  window.localStorage.clear();
});

// Opens the bar and lets one second pass, so that the test goes on right at one of its ticks.
async function openBar() {
  render(<DesktopWidgetPage search="?bubble=bar" request={request} />);
  await advance(0);
  await advance(1000);
}

const timerChip = () => document.querySelector('.teroa-bar-chip[data-bubble="timer"]') as HTMLElement;
const chipValue = () => timerChip()?.querySelector(".teroa-bar-chip-value")?.textContent;
const previewLines = () =>
  [".teroa-bar-preview-label", ".teroa-bar-preview-headline", ".teroa-bar-preview-subline"].map((selector) => document.querySelector(selector)?.textContent);

async function startWorkTimer() {
  const log = readTimeLog(await service.request("POST", "/api/time-logs/start", { body: { idempotencyKey: "k", roomId: null, timerType: "GENERAL" } }))!;
  await writeWidgetWorkTimerSnapshot(snapshotOf(log));
  return log;
}

describe("the bar's timer chip", () => {
  it("counts the running work timer every second, shows it in the preview, and holds a paused one", async () => {
    const log = await startWorkTimer();
    await openBar();
    expect(chipValue()).toBe("00:01");
    await advance(5000);
    expect(chipValue()).toBe("00:06");
    expect(timerChip().getAttribute("aria-label")).toBe("Timer 00:06");

    fireEvent.mouseEnter(timerChip());
    await advance(0);
    expect(previewLines()).toEqual(["Timer", "00:06", "General timer"]);
    await advance(2000);
    expect(previewLines()[1]).toBe("00:08");
    fireEvent.mouseLeave(timerChip());

    // Another window pauses it: the bar shows the time held and stops counting.
    const paused = readTimeLog(await service.request("PATCH", `/api/time-logs/${log.id}/pause`))!;
    await writeWidgetWorkTimerSnapshot(snapshotOf(paused));
    await advance(1000);
    expect(chipValue()).toBe("00:08");
    await advance(10_000);
    expect(chipValue()).toBe("00:08");
  });

  it("follows the mode and kind that another window chooses: stopwatch, pomodoro and clock", async () => {
    await openBar();
    expect(chipValue()).toBe("00:00");

    await writeWidgetTimerKind("personal");
    await writePersonalTimerState({ elapsedSeconds: 42, running: true, startedAt: Date.now() });
    await advance(0);
    expect(chipValue()).toBe("00:42");
    await advance(3000);
    expect(chipValue()).toBe("00:45");
    fireEvent.mouseEnter(timerChip());
    await advance(0);
    expect(previewLines()).toEqual(["Timer", "00:45", "Recording work time"]);
    fireEvent.mouseLeave(timerChip());

    await writeWidgetTimerMode("pomodoro");
    await advance(0);
    expect(chipValue()).toBe("25:00");
    fireEvent.mouseEnter(timerChip());
    await advance(0);
    expect(previewLines()).toEqual(["Pomodoro", "25:00", "Focus · Cycles done 0 · Pause"]);
    fireEvent.mouseLeave(timerChip());

    await writeWidgetTimerMode("clock");
    await advance(1000);
    expect(chipValue()).toBe(new Date().toTimeString().slice(0, 8));
  });

  it("reads the timer again on the shell's bar-items event, with one listener for the window", async () => {
    await openBar();
    expect(shell!.listenerCount("teroa-widget-bar-items-changed")).toBe(1);
    const polls = () => commandCalls(shell!).filter((call) => call.name === "recover_timer_state").length;
    const before = polls();
    shell!.emitFromShell("teroa-widget-bar-items-changed", null);
    await advance(0);
    expect(polls()).toBe(before + 1);
  });
});

// A window of the same origin that also runs the bar's timer view (as a bar page does while it
// reloads): its own audio element, the same cue channel and the same stored state.
function OtherBarWindow() {
  const view = useBarTimerView({ request });
  return <span data-testid="other-window">{view.liveLabel}</span>;
}

function timerBubbleHost(): BubbleFrameHost {
  return idleBubbleHost({ request, windowId: "timer" });
}

describe("the pomodoro's ending cue from the bar", () => {
  it("sounds once in the last minute across the windows watching it, and the break then starts by itself", async () => {
    const start = Date.now();
    const ends = start + 65_000;
    await writeWidgetTimerMode("pomodoro");
    await writePomodoroState({ ...createIdlePomodoroState(), running: true, phaseEndsAt: ends });
    await openBar();
    // The timer bubble and another window open a moment later, as windows do.
    await advance(400);
    render(<WidgetTimerFrame request={request} roomId={null} host={timerBubbleHost()} actions={{ open: () => {}, setState: () => {}, download: () => {} }} live={false} />);
    await advance(300);
    render(<OtherBarWindow />);
    await advance(0);
    expect(chipValue()).toBe("01:04");

    await advance(2500);
    expect(sounds.cuePlays).toEqual([]);
    // Whichever window's tick comes first with a minute left plays it; the others stay silent.
    await advance(3000);
    expect(sounds.cuePlays).toHaveLength(1);
    // At the first tick with a minute left.
    expect(Math.round((ends - sounds.cuePlays[0]) / 1000)).toBe(60);
    expect((await readPomodoroState())?.endingSoundCueKey).toBe(ends);

    await advance(65_000);
    expect(sounds.cuePlays).toHaveLength(1);
    const after = await readPomodoroState();
    expect([after?.phase, after?.cyclesCompleted, after?.running]).toEqual(["break", 1, true]);
    expect(chipValue()).toMatch(/^0[45]:\d\d$/);
    expect(screen.getByTestId("other-window").textContent).toBe(chipValue());
  });
});
