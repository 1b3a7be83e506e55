import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { DesktopWidgetBubbleBar, BAR_IDLE_MS, type DesktopWidgetBubbleBarProps } from "@/widget/bar/BubbleBar";
import { waitUntil } from "../wait";
import type { BarShell } from "@/widget/bar/shell";
import type { WidgetBubbleMap, WidgetNotificationSignal } from "@/widget/data/load";
import { getWidgetPreviewBubble } from "@/widget/data/types";
import { desktopWidgetBubbleTypes } from "@/widget/query";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const bubbles = () => Object.fromEntries(desktopWidgetBubbleTypes.map((type) => [type, getWidgetPreviewBubble(type)])) as WidgetBubbleMap;
const signal = (metric: string, label = "Mina left a comment"): WidgetNotificationSignal => ({
  compactLabel: "widget.signal.alertCount",
  compactValues: { count: Number(metric) },
  metric,
  notificationLabel: "widget.signal.newAlertCount",
  notificationValues: { count: Number(metric) },
  rows: [{ id: "r1", label }],
  scanned: true,
});

function shell(): BarShell & { frames: (() => void)[] } {
  const frames: (() => void)[] = [];
  return {
    frames,
    readMonitorState: async () => null,
    setPreviewPlacement: vi.fn(async () => null),
    notifyDragStarted: vi.fn(async () => null),
    dragStep: vi.fn(async () => ({ placement: "above" })),
    requestFrame: (callback) => frames.push(callback),
  };
}

function props(extra: Partial<DesktopWidgetBubbleBarProps> = {}): DesktopWidgetBubbleBarProps {
  return {
    bubbles: bubbles(),
    hasRoomContext: false,
    barItems: [{ activeBubble: "memo" }, { activeBubble: "todo" }],
    monitors: [],
    signal: signal("2"),
    usageSummary: null,
    todoTab: null,
    shell: shell(),
    onArrangeBubbles: vi.fn(),
    onMoveToMonitor: vi.fn(),
    onOpenMainApp: vi.fn(),
    onOpenSettings: vi.fn(),
    onQuit: vi.fn(),
    onRestoreBubble: vi.fn(),
    onToggleRoomContext: vi.fn(),
    ...extra,
  };
}

const pop = () => document.querySelector(".teroa-bar-pop");

describe("the bubble bar", () => {
  it("pops the newest notice for 3000 ms when the count rises; the pop acts like the bell", async () => {
    vi.useFakeTimers();
    const given = props();
    const view = render(<DesktopWidgetBubbleBar {...given} />);
    expect(pop()).toBeNull();
    view.rerender(<DesktopWidgetBubbleBar {...given} signal={signal("3")} />);
    expect(pop()?.textContent).toBe("Mina left a comment");
    expect(pop()?.getAttribute("aria-label")).toBe("새 알림 보기");
    await act(() => vi.advanceTimersByTime(1000));
    // The next reload of the notices, with the same count, keeps the label's time.
    view.rerender(<DesktopWidgetBubbleBar {...given} signal={signal("3")} />);
    await act(() => vi.advanceTimersByTime(1999));
    expect(pop()).not.toBeNull();
    await act(() => vi.advanceTimersByTime(1));
    expect(pop()).toBeNull();
    view.rerender(<DesktopWidgetBubbleBar {...given} signal={signal("1")} />);
    expect(pop()).toBeNull();
    // A rise that shows the same notice again has its own 3000 ms.
    view.rerender(<DesktopWidgetBubbleBar {...given} signal={signal("2")} />);
    await act(() => vi.advanceTimersByTime(2000));
    view.rerender(<DesktopWidgetBubbleBar {...given} signal={signal("3")} />);
    await act(() => vi.advanceTimersByTime(2999));
    expect(pop()?.textContent).toBe("Mina left a comment");
    await act(() => vi.advanceTimersByTime(1));
    expect(pop()).toBeNull();
    view.rerender(<DesktopWidgetBubbleBar {...given} signal={signal("4", "Second")} />);
    fireEvent.click(pop()!);
    expect(given.onRestoreBubble).toHaveBeenCalledWith("alert");
    expect(pop()).toBeNull();
  });

  it("shows a preview for a hovered chip and dims the nav after 8000 ms without activity", async () => {
    vi.useFakeTimers();
    const data = bubbles();
    data.memo.rows = [1, 2, 3, 4].map((n) => ({ id: `m${n}`, label: `Memo ${n}` }));
    render(<DesktopWidgetBubbleBar {...props({ bubbles: data })} />);
    const nav = document.querySelector(".teroa-bar-nav")!;
    const memo = document.querySelector('.teroa-bar-chip[data-bubble="memo"]')!;
    fireEvent.mouseEnter(memo);
    const preview = document.querySelector(".teroa-bar-preview")!;
    expect(preview.getAttribute("role")).toBe("status");
    expect([...preview.querySelectorAll("li")].map((li) => li.textContent)).toEqual(["Memo 1", "Memo 2", "Memo 3", "…"]);
    await act(() => vi.advanceTimersByTime(BAR_IDLE_MS + 100));
    expect(nav.classList.contains("is-idle")).toBe(false);
    fireEvent.mouseLeave(memo);
    expect(document.querySelector(".teroa-bar-preview")).toBeNull();
    await act(() => vi.advanceTimersByTime(BAR_IDLE_MS - 1));
    expect(nav.classList.contains("is-idle")).toBe(false);
    await act(() => vi.advanceTimersByTime(1));
    expect(nav.classList.contains("is-idle")).toBe(true);
    fireEvent.pointerMove(nav);
    expect(nav.classList.contains("is-idle")).toBe(false);
  });

  it("drags by the nav once per frame and swallows the click that ends the drag", async () => {
    const given = props();
    const fake = given.shell as ReturnType<typeof shell>;
    render(<DesktopWidgetBubbleBar {...given} />);
    const divider = document.querySelector(".teroa-bar-divider")!;
    const nav = document.querySelector(".teroa-bar-nav")!;
    fireEvent.pointerDown(divider, { button: 0, pointerId: 3, screenX: 100, screenY: 100, clientX: 10, clientY: 10 });
    for (let step = 1; step <= 20; step += 1) fireEvent.pointerMove(nav, { pointerId: 3, screenX: 100 + step * 3, screenY: 100 });
    expect(fake.frames).toHaveLength(1);
    await act(async () => fake.frames.splice(0).forEach((frame) => frame()));
    expect(fake.dragStep).toHaveBeenCalledTimes(1);
    expect(fake.dragStep).toHaveBeenCalledWith(expect.objectContaining({ cursorX: 160, cursorY: 100 }));
    fireEvent.pointerUp(nav, { pointerId: 3 });
    fireEvent.click(document.querySelector('.teroa-bar-chip[data-bubble="memo"]')!);
    expect(given.onRestoreBubble).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.teroa-bar-chip[data-bubble="memo"]')!);
    expect(given.onRestoreBubble).toHaveBeenCalledWith("memo");
  });

  it("closes the open menu from the brand orb and from the bell", async () => {
    const given = props();
    render(<DesktopWidgetBubbleBar {...given} />);
    const orb = document.querySelector(".teroa-bar-orb")!;
    fireEvent.click(orb);
    await waitUntil(() => expect(document.querySelector('[role="menu"]')).not.toBeNull());
    fireEvent.click(orb);
    await waitUntil(() => expect(document.querySelector('[role="menu"]')).toBeNull());
    fireEvent.click(orb);
    await waitUntil(() => expect(document.querySelector('[role="menu"]')).not.toBeNull());
    fireEvent.click(document.querySelector(".teroa-bar-bell")!);
    expect(document.querySelector('[role="menu"]')).toBeNull();
    expect(given.onRestoreBubble).toHaveBeenCalledWith("alert");
  });
});
