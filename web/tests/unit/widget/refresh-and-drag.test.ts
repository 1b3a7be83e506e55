import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDataChangedBatcher, createRefreshThrottle, refreshTargetOf } from "@/widget/refresh-schedule";
import { handleWidgetDragMouseDownDeferred, isWidgetClickSuppressed } from "@/widget/deferred-drag";
import { setWidgetWindowDragLocked } from "@/shell/bridge/window";
import { loadFramework } from "@/shell/bridge/load-framework";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";

beforeEach(async () => {
  await loadFramework();
  vi.useFakeTimers();
});
afterEach(() => vi.useRealTimers());

describe("display refreshes", () => {
  it("are throttled to one per interval, with at most one deferred", () => {
    const refresh = vi.fn();
    const throttle = createRefreshThrottle(200, refresh);
    throttle.request();
    expect(refresh).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(50);
    throttle.request();
    throttle.request();
    throttle.request();
    expect(refresh).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(150);
    expect(refresh).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1000);
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it("run at once without a throttle", () => {
    const refresh = vi.fn();
    const throttle = createRefreshThrottle(0, refresh);
    throttle.request();
    throttle.request();
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["chat", "chat"],
    ["friend", "chat"],
    ["notification", "alert"],
    ["project-room", "refresh"],
    ["todo", "todo"],
    ["weather", null],
  ])("a change of %s raises %s", (domain, target) => {
    expect(refreshTargetOf(domain)).toBe(target);
  });

  it("handle the domains of 250 ms once each", () => {
    const handle = vi.fn();
    const batcher = createDataChangedBatcher(handle);
    for (const domain of ["todo", "chat", "friend", "todo", "weather"]) batcher.add(domain);
    vi.advanceTimersByTime(249);
    expect(handle).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(handle.mock.calls.map(([target]) => target).sort()).toEqual(["chat", "todo"]);
    batcher.add("memo");
    vi.advanceTimersByTime(250);
    expect(handle).toHaveBeenLastCalledWith("memo");
  });
});

describe("the orb's deferred drag", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell({ label: "teroa-widget-menu" });
    setWidgetWindowDragLocked(false);
  });
  afterEach(() => shell.uninstall());

  const press = () => new MouseEvent("mousedown", { button: 0, screenX: 100, screenY: 100 });
  const move = (dx: number, dy: number, buttons = 1) =>
    window.dispatchEvent(new MouseEvent("mousemove", { screenX: 100 + dx, screenY: 100 + dy, buttons }));
  const drags = () => commandCalls(shell).filter((call) => call.name === "notify_widget_drag_started").length;

  it("starts the window drag once the mouse has moved 4 pixels, and swallows the click that ends it", async () => {
    const onDragStart = vi.fn();
    handleWidgetDragMouseDownDeferred(press(), { onDragStart });
    move(1, 2);
    expect(onDragStart).not.toHaveBeenCalled();
    move(2, 2);
    expect(onDragStart).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(drags()).toBe(1));
    move(30, 30);
    expect(onDragStart).toHaveBeenCalledTimes(1);
    expect(isWidgetClickSuppressed()).toBe(true);
    expect(isWidgetClickSuppressed()).toBe(false);
  });

  it("lets a click through 700 ms after a drag", () => {
    handleWidgetDragMouseDownDeferred(press());
    move(4, 0);
    vi.advanceTimersByTime(700);
    expect(isWidgetClickSuppressed()).toBe(false);
  });

  it("ends the watch on mouseup, and does nothing while locked or for another button", () => {
    const onDragStart = vi.fn();
    handleWidgetDragMouseDownDeferred(press(), { onDragStart });
    window.dispatchEvent(new MouseEvent("mouseup"));
    move(10, 10);
    handleWidgetDragMouseDownDeferred(new MouseEvent("mousedown", { button: 2, screenX: 100, screenY: 100 }), { onDragStart });
    move(10, 10);
    setWidgetWindowDragLocked(true);
    handleWidgetDragMouseDownDeferred(press(), { onDragStart });
    move(10, 10);
    expect(onDragStart).not.toHaveBeenCalled();
  });
});
