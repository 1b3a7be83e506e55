import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../shell-fixture";
import {
  checkPomodoroState,
  checkWorkSnapshot,
  normalisePersonalTimerState,
  readPomodoroState,
  readWidgetAgentReplyReadMarker,
  readWidgetTimerMode,
  readWidgetTodoTab,
  subscribeWidgetTimerModeChange,
  WIDGET_PREF_CHANNEL,
  widgetPrefCacheKey,
  writePomodoroState,
  writeWidgetAgentReplyLastReadSequence,
  writeWidgetTimerMode,
  writeWidgetTodoTab,
  writeWidgetWorkTimerSnapshot,
  createIdlePomodoroState,
} from "@/widget/preferences";
import { AUTH_SESSION_KEY } from "@/widget/session";

const jwt = (claims: object) => `h.${btoa(JSON.stringify(claims)).replace(/=+$/, "")}.s`;

let shell: FakeShell | null = null;
afterEach(() => {
  shell?.uninstall();
  shell = null;
  window.localStorage.clear();
});

describe("preference checks", () => {
  it.each([
    [{ elapsedSeconds: 12.7, running: true, startedAt: 1000 }, { elapsedSeconds: 12, running: true, startedAt: 1000 }],
    [{ elapsedSeconds: -4, running: true, startedAt: 0 }, { elapsedSeconds: 0, running: false, startedAt: null }],
    [{ elapsedSeconds: "5", running: "true" }, { elapsedSeconds: 0, running: false, startedAt: null }],
  ])("personal timer %j", (value, expected) => {
    expect(normalisePersonalTimerState(value)).toEqual(expected);
  });

  it("accepts a work snapshot bare or under timer, with the statuses of a live timer only", () => {
    const timer = { id: "log-1", startedAt: "2026-03-11T09:00:00Z", status: "PAUSED", durationSeconds: 60, timerType: "OTHER" };
    expect(checkWorkSnapshot({ timer })).toMatchObject({ id: "log-1", status: "PAUSED", timerType: null, lastStartedAt: null });
    expect(checkWorkSnapshot(timer)).not.toBeNull();
    expect(checkWorkSnapshot({ timer: null })).toBeNull();
    expect(checkWorkSnapshot({ ...timer, status: "STOPPED" })).toBeNull();
    expect(checkWorkSnapshot({ ...timer, id: " " })).toBeNull();
    expect(checkWorkSnapshot({ ...timer, durationSeconds: -1 })).toBeNull();
  });

  it("clamps pomodoro minutes and refuses a state without phase, cycles or running", () => {
    const state = { phase: "break", cyclesCompleted: 2, running: false, focusMinutes: 200, breakMinutes: 0.2 };
    expect(checkPomodoroState(state)).toMatchObject({ focusMinutes: 90, breakMinutes: 1 });
    expect(checkPomodoroState({ ...state, focusMinutes: undefined, breakMinutes: "x" })).toMatchObject({ focusMinutes: 25, breakMinutes: 5 });
    expect(checkPomodoroState({ ...state, phase: "rest" })).toBeNull();
    expect(checkPomodoroState({ ...state, running: 1 })).toBeNull();
  });
});

describe("reading and writing preferences", () => {
  it("keys by the token's user and falls back to anon", () => {
    expect(widgetPrefCacheKey()).toBe("sub:anon:personal");
    window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify({ accessToken: jwt({ sub: "u9" }) }));
    expect(widgetPrefCacheKey()).toBe("sub:u9:personal");
    expect(widgetPrefCacheKey(" r1 ")).toBe("sub:u9:room:r1");
  });

  it("writes to the shell and both local names, and reads the shell's value into a fresh window's storage", async () => {
    shell = installFakeShell({ label: "teroa-widget-timer" });
    window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify({ accessToken: jwt({ sub: "u1" }) }));
    await writeWidgetTimerMode("pomodoro");
    expect(shell.state().prefs["sub:u1:personal\ntimer_mode"]).toBe('{"mode":"pomodoro"}');
    expect(window.localStorage.getItem("teroa:widget-pref:sub:u1:personal:timer_mode")).toBe('{"mode":"pomodoro"}');
    expect(window.localStorage.getItem("teroa:widget-pref:last:timer_mode")).toBe('{"mode":"pomodoro"}');
    expect(shell.calls.some((call) => call.name === "plugin:event|emit" && call.args.event === "teroa-widget-bar-items-changed")).toBe(true);

    // Another window of the origin with nothing in its own names.
    window.localStorage.removeItem("teroa:widget-pref:sub:u1:personal:timer_mode");
    window.localStorage.removeItem("teroa:widget-pref:last:timer_mode");
    expect(await readWidgetTimerMode()).toBe("pomodoro");
    expect(window.localStorage.getItem("teroa:widget-pref:last:timer_mode")).toBe('{"mode":"pomodoro"}');
  });

  it("counts a value that fails its check as missing, and never fails", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    window.localStorage.setItem("teroa:widget-pref:last:todo_tab", '{"tab":"archive"}');
    expect(await readWidgetTodoTab()).toBeNull();
    shell.fail("read_widget_pref", "store locked");
    expect(await readWidgetTodoTab()).toBeNull();
    shell.fail("store_widget_pref", "store locked");
    await expect(writeWidgetTodoTab("room")).resolves.toBeUndefined();
    expect(await readWidgetTodoTab()).toBe("room");
  });

  it("writes an ended work timer as timer null", async () => {
    shell = installFakeShell({ label: "teroa-widget-timer" });
    await writeWidgetWorkTimerSnapshot(null);
    expect(shell.state().prefs["sub:anon:personal\ntimer_work_snapshot"]).toBe('{"timer":null}');
  });

  it("falls back to the last pomodoro state written in this page", async () => {
    shell = installFakeShell({ label: "teroa-widget-timer" });
    const state = { ...createIdlePomodoroState(30, 10), running: true };
    await writePomodoroState(state);
    window.localStorage.clear();
    shell.fail("read_widget_pref", "gone");
    expect(await readPomodoroState()).toMatchObject({ focusMinutes: 30, breakMinutes: 10, running: true });
  });

  it("keeps the larger agent reply sequence, in the shell only", async () => {
    shell = installFakeShell({ label: "teroa-widget-agent" });
    await writeWidgetAgentReplyLastReadSequence("chat-1", 7, "r1");
    await writeWidgetAgentReplyLastReadSequence("chat-1", 3, "r1");
    await writeWidgetAgentReplyLastReadSequence(" ", 9, "r1");
    await writeWidgetAgentReplyLastReadSequence("chat-1", Number.NaN, "r1");
    expect(await readWidgetAgentReplyReadMarker("chat-1", "r1")).toBe(7);
    expect(shell.state().prefs["sub:anon:room:r1\nagent_reply_read_state"]).toBe('{"lastReadSequenceByChatRoomId":{"chat-1":7}}');
    expect(Object.keys(window.localStorage).filter((name) => name.includes("agent_reply"))).toEqual([]);
  });
});

describe("announcements", () => {
  it("reach subscribers in this window and from another window's channel, after the check", async () => {
    const seen = vi.fn();
    const stop = subscribeWidgetTimerModeChange(seen);
    await writeWidgetTimerMode("work");
    expect(seen).toHaveBeenCalledWith("work");

    const otherWindow = new BroadcastChannel(WIDGET_PREF_CHANNEL);
    otherWindow.postMessage({ cacheKey: "sub:u1:personal", kind: "timer_mode", valueJson: '{"mode":"clock"}' });
    otherWindow.postMessage({ kind: "timer_mode", valueJson: '{"mode":"stopwatch"}' });
    otherWindow.postMessage({ kind: "timer_kind", valueJson: '{"kind":"work"}' });
    await vi.waitFor(() => expect(seen).toHaveBeenCalledWith("clock"));
    otherWindow.postMessage({ kind: "timer_mode", valueJson: '{"mode":"pomodoro"}' });
    await vi.waitFor(() => expect(seen).toHaveBeenCalledWith("pomodoro"));
    // The page's own message also comes back on the channel; a repeat is harmless.
    expect(new Set(seen.mock.calls.map(([mode]) => mode))).toEqual(new Set(["work", "clock", "pomodoro"]));
    otherWindow.close();
    stop();
  });
});
