import { afterEach, describe, expect, it, vi } from "vitest";
import { chipAria, chipTypesOf, chipValue, countBadge, keepBarItems, todayScheduleCount } from "@/widget/bar/chips";
import { createPopTracker } from "@/widget/bar/pop-label";
import { checkPreviewPlacement, choosePlacement, placementInput } from "@/widget/bar/placement";
import { readUsageSummary, sameMonitors, summaryFromRollups } from "@/widget/bar/menu-model";
import { barToastOf, createBarToasts, createNotificationSoundPlayer, handleBarNotification } from "@/widget/bar/notifications";
import { previewContent } from "@/widget/bar/preview";
import { getWidgetPreviewBubble, type WidgetBubbleRow } from "@/widget/data/types";
import { desktopWidgetBubbleTypes } from "@/widget/query";
import type { WidgetBubbleMap } from "@/widget/data/load";

afterEach(() => vi.useRealTimers());

const state = (activeBubble: string, extra: Record<string, unknown> = {}) => ({ activeBubble, mode: "MINIMIZED", windowVisible: false, ...extra });
const bubbles = () => Object.fromEntries(desktopWidgetBubbleTypes.map((type) => [type, getWidgetPreviewBubble(type)])) as WidgetBubbleMap;
const row = (id: string, extra: Partial<WidgetBubbleRow> = {}): WidgetBubbleRow => ({ id, label: `row ${id}`, ...extra });

describe("bar items and chips", () => {
  it("keeps only states of the eight bubble types, and makes one chip per type without alert, agent and resource", () => {
    const items = keepBarItems([
      state("todo", { windowId: "todo" }),
      state("todo", { windowId: "todo-2" }),
      state("bar"),
      state("alert"),
      state("agent"),
      state("resource"),
      state("memo"),
      null,
      "junk",
    ]);
    expect(items.map((item) => item.activeBubble)).toEqual(["todo", "todo", "alert", "agent", "resource", "memo"]);
    expect(chipTypesOf(items)).toEqual(["todo", "memo"]);
    expect(keepBarItems({ not: "a list" })).toEqual([]);
  });

  it.each([
    [0, null],
    ["0", null],
    [3, "3"],
    ["20", "20"],
    [99, "99"],
    [100, "99+"],
    ["-2", null],
    ["1.5", null],
    ["...", null],
    ["!", null],
  ])("badge of %s is %s", (metric, badge) => {
    expect(countBadge(metric)).toBe(badge);
  });

  it("counts what each chip shows, zero included", () => {
    const now = new Date(2026, 11, 16, 10, 0);
    const data = bubbles();
    data.memo.rows = [];
    data.todo.rows = [row("a"), row("b", { checked: true })];
    data.todo.todoView = { hasRoom: true, mine: [row("m1"), row("m2"), row("m3", { checked: true })], room: [row("r1")], roomName: "Alpha" };
    data.schedule.rows = [
      row("yesterday", { startsAt: new Date(2026, 11, 15, 9).toISOString(), endsAt: new Date(2026, 11, 15, 10).toISOString() }),
      row("over-midnight", { startsAt: new Date(2026, 11, 15, 22).toISOString(), endsAt: new Date(2026, 11, 16, 1).toISOString() }),
      row("today-no-end", { startsAt: new Date(2026, 11, 16, 18).toISOString() }),
      row("tomorrow", { startsAt: new Date(2026, 11, 17, 0).toISOString() }),
      row("no-start"),
    ];
    data.chat.metric = "120";
    data.timer.metric = "00:12";
    const context = { todoTab: null, now };
    expect(chipValue("memo", data.memo, context)).toBe("0");
    expect(chipValue("todo", data.todo, context)).toBe("2");
    expect(chipValue("todo", data.todo, { ...context, todoTab: "room" })).toBe("1");
    expect(chipValue("todo", { ...data.todo, todoView: { ...data.todo.todoView!, hasRoom: false } }, { ...context, todoTab: "room" })).toBe("2");
    expect(todayScheduleCount(data.schedule.rows, now)).toBe(2);
    expect(chipValue("schedule", { ...data.schedule, rows: [] }, context)).toBe("0");
    expect(chipValue("chat", data.chat, context)).toBe("99+");
    expect(chipValue("timer", data.timer, { ...context, timerLabel: "25:00" })).toBe("25:00");
    expect(chipAria("schedule", data.schedule, "2")).toEqual({ key: "widget.bar.todaySchedule", values: { count: "2" } });
    expect(chipAria("timer", data.timer, "25:00")).toEqual({ key: "widget.timer.count", values: { value: "25:00" } });
    expect(chipAria("memo", data.memo, "0").key).toBe(data.memo.compactLabel);
  });

  it("previews three rows and marks more, the todo preview over the current tab", () => {
    const data = bubbles();
    data.memo.rows = [row("1"), row("2"), row("3"), row("4")];
    const memo = previewContent("memo", data, { compactLabel: "c", metric: "0", notificationLabel: "n", rows: [] }, null);
    expect(memo.rows.map((r) => r.id)).toEqual(["1", "2", "3"]);
    expect(memo.more).toBe(true);
    data.todo.todoView = { hasRoom: true, mine: [], room: [row("r1"), row("r2", { checked: true })], roomName: "Alpha" };
    const todo = previewContent("todo", data, { compactLabel: "c", metric: "0", notificationLabel: "n", rows: [] }, "room");
    expect(todo.headline).toEqual({ key: "widget.todo.remainSummary", values: { open: 1, done: 1 } });
    expect(todo.subline).toEqual({ key: "Alpha", plain: true });
    expect(previewContent("todo", data, { compactLabel: "c", metric: "0", notificationLabel: "n", rows: [] }, "mine").subline.key).toBe("widget.todo.tabMine");
    const bell = previewContent("bell", data, { compactLabel: "c", metric: "1", notificationLabel: "n", rows: [row("x")] }, null);
    expect(bell.label.key).toBe("widget.kind.notification");
    expect(bell.more).toBe(false);
  });
});

describe("the pop label", () => {
  const signal = (metric: string, label = "New comment", scanned = true) => ({ compactLabel: "c", metric, notificationLabel: "n", rows: [row("1", { label })], scanned });

  it("takes the first scanned count for the first value: the counts shown before a scan answered are placeholders", () => {
    const pops = createPopTracker();
    // The bar's first display reads no notifications: "0" until the scan answers.
    expect(pops.next(signal("0", "New comment", false))).toBeNull();
    expect(pops.next(signal("1"))).toBeNull();
    expect(pops.next(signal("0", "New comment", false))).toBeNull();
    expect(pops.next(signal("1"))).toBeNull();
    expect(pops.next(signal("2"))).toBe("New comment");
  });

  it("pops when the count rises, not for the first value and not when it falls", () => {
    const pops = createPopTracker();
    expect(pops.next(signal("2"))).toBeNull();
    expect(pops.next(signal("3"))).toBe("New comment");
    expect(pops.next(signal("2"))).toBeNull();
    expect(pops.next(signal("2"))).toBeNull();
    expect(pops.next(signal("3", "  "))).toBeNull();
    expect(pops.next(signal("..."))).toBeNull();
    expect(pops.next(signal("4"))).toBe("New comment");
  });
});

describe("preview placement", () => {
  const monitor = (y: number, scaleFactor = 1, workY = y) => ({
    monitor: { position: { x: 0, y }, scaleFactor, workArea: { position: { x: 0, y: workY }, size: { width: 1920, height: 1040 } } },
    outerPosition: { x: 100, y: 0 },
  });

  it.each([
    ["nav near the top of the work area", { ...monitor(0), outerPosition: { x: 0, y: 0 } }, 600, "below"],
    ["nav 640 below the top", { ...monitor(0), outerPosition: { x: 0, y: 40 } }, 600, "above"],
    ["just short of 640", { ...monitor(0), outerPosition: { x: 0, y: 39 } }, 600, "below"],
    ["a top panel moves the work area down", { ...monitor(0, 1, 30), outerPosition: { x: 0, y: 40 } }, 600, "below"],
    ["scale 2 halves the physical position", { ...monitor(0, 2), outerPosition: { x: 0, y: 1200 } }, 36, "below"],
    ["a second monitor lower on the desktop", { ...monitor(1080), outerPosition: { x: 0, y: 1080 + 200 } }, 600, "above"],
    ["no monitor", { monitor: null, outerPosition: { x: 0, y: 100 } }, 600, "above"],
  ] as const)("%s", (_name, given, navOffset, expected) => {
    expect(choosePlacement(given as never, navOffset, 1)).toBe(expected);
  });

  it("asks the shell to move only when the placement changes", async () => {
    let current: "above" | "below" = "above";
    const send = vi.fn(async () => null);
    const deps = {
      readMonitorState: async () => ({ ...monitor(0), outerPosition: { x: 0, y: 0 } }),
      measure: () => ({ navOffset: 590, navHeight: 46, rootHeight: 640 }),
      current: () => current,
      adopt: (next: "above" | "below") => (current = next),
      send,
      devicePixelRatio: () => 1,
    };
    await checkPreviewPlacement(deps);
    expect(current).toBe("below");
    expect(send).toHaveBeenCalledWith({ currentOffsetTop: 590, navHeight: 46, nextOffsetTop: 4, placement: "below" });
    await checkPreviewPlacement({ ...deps, measure: () => ({ navOffset: 4, navHeight: 46, rootHeight: 640 }) });
    expect(send).toHaveBeenCalledTimes(1);
    expect(placementInput("above", { navOffset: 4, navHeight: 46, rootHeight: 640 }).nextOffsetTop).toBe(590);
    // No answer from the window: nothing happens, and a failed send is swallowed.
    await checkPreviewPlacement({ ...deps, readMonitorState: async () => null, current: () => "above" });
    await checkPreviewPlacement({ ...deps, current: () => "above", send: async () => Promise.reject("set_widget_bar_preview_placement can only be called from the bar widget") });
    expect(send).toHaveBeenCalledTimes(1);
  });
});

describe("usage summary and monitors", () => {
  it("sums the roll-ups, counting negatives as nothing, and hides a summary of zeros", () => {
    expect(summaryFromRollups([{ openCount: 3, interactionCount: 2 }, { openCount: -5, interactionCount: 1 }])).toEqual({ open: 3, interaction: 3 });
    expect(summaryFromRollups([{ openCount: -1, interactionCount: 0 }])).toBeNull();
    expect(summaryFromRollups([])).toBeNull();
  });

  it("waits for the page's pending records before the roll-up of today's local date; reads the service outside the shell", async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-17T03:00:00Z")); // late evening of the 16th in New York
    const order: string[] = [];
    const rollup = vi.fn(async (input: { summaryDate: string }) => {
      order.push(`rollup ${input.summaryDate}`);
      return [{ openCount: 1, interactionCount: 4 }];
    });
    const summary = await readUsageSummary({
      inShell: true,
      waitForPendingRecords: async () => void order.push("waited"),
      rollup,
      readToday: async () => ({}),
    });
    expect(order).toEqual(["waited", "rollup 2026-12-16"]);
    expect(summary).toEqual({ open: 1, interaction: 4 });
    const outside = { inShell: false, waitForPendingRecords: async () => {}, rollup };
    expect(await readUsageSummary({ ...outside, readToday: async () => ({ totalOpenCount: 2, totalInteractionCount: 0 }) })).toEqual({ open: 2, interaction: 0 });
    expect(await readUsageSummary({ ...outside, readToday: async () => ({ totalOpenCount: 0, totalInteractionCount: 0 }) })).toBeNull();
    expect(await readUsageSummary({ ...outside, readToday: async () => Promise.reject(new Error("down")) })).toBeNull();
  });

  it("takes a new monitor list only when the count, order of ids or primary flags differ", () => {
    const a = [{ id: "m1", isPrimary: true, name: "A" }, { id: "m2", isPrimary: false }];
    expect(sameMonitors(a, [{ id: "m1", isPrimary: true, name: "renamed" }, { id: "m2", isPrimary: false }])).toBe(true);
    expect(sameMonitors(a, [a[1], a[0]])).toBe(false);
    expect(sameMonitors(a, [{ ...a[0], isPrimary: false }, { ...a[1], isPrimary: true }])).toBe(false);
    expect(sameMonitors(a, a.slice(0, 1))).toBe(false);
  });
});

describe("notifications in the bar", () => {
  it.each([
    [{ id: "n1", sourceType: "MESSAGE", sourceId: "chat-9", title: "Mina", body: "hi" }, { kind: "message", chatRoomId: "chat-9", senderName: "Mina", text: "hi" }],
    [{ id: "n2", sourceType: "MESSAGE", title: "Mina" }, null],
    [{ id: "n3", sourceType: "CHAT_INVITE", sourceId: "chat-2", title: "Jun" }, { kind: "chat-invite", chatRoomId: null, text: "" }],
    [{ id: "n4", sourceType: "ROOM_INVITE", title: "Alpha" }, { kind: "room-invite" }],
    [{ id: "n5", sourceType: "FRIEND_REQUEST", title: "Sora" }, { kind: "friend-request" }],
    [{ id: "n6", sourceType: "FRIEND_ACCEPTED", title: "Sora" }, { kind: "friend-accepted" }],
    [{ id: "n7", sourceType: "COMMENT", title: "x" }, null],
    [{ sourceType: "MESSAGE", sourceId: "c", title: "x" }, null],
  ])("toast of %o", (notification, expected) => {
    const toast = barToastOf(notification);
    if (expected === null) expect(toast).toBeNull();
    else expect(toast).toMatchObject(expected);
  });

  it("keeps the newest three toasts, replaces one with the same id, and drops each after 6000 ms", () => {
    vi.useFakeTimers();
    let shown: { id: string }[] = [];
    const toasts = createBarToasts((list) => (shown = list));
    const toast = (id: string, text = "") => ({ id, kind: "message" as const, senderName: id, text, chatRoomId: "c" });
    toasts.show(toast("a"));
    for (const id of ["b", "c", "d"]) {
      vi.advanceTimersByTime(1000);
      toasts.show(toast(id));
    }
    expect(shown.map((t) => t.id)).toEqual(["d", "c", "b"]);
    vi.advanceTimersByTime(1000); // 4000
    toasts.show(toast("c", "edited"));
    expect(shown.map((t) => t.id)).toEqual(["c", "d", "b"]);
    expect(shown[0]).toMatchObject({ text: "edited" });
    vi.advanceTimersByTime(2999); // b came at 1000
    expect(shown.map((t) => t.id)).toEqual(["c", "d", "b"]);
    vi.advanceTimersByTime(1);
    expect(shown.map((t) => t.id)).toEqual(["c", "d"]);
    vi.advanceTimersByTime(2000); // d came at 3000
    expect(shown.map((t) => t.id)).toEqual(["c"]);
    vi.advanceTimersByTime(1000); // the replaced c came at 4000
    expect(shown).toEqual([]);
  });

  it("plays one sound for two notifications 500 ms apart, from copies of one preloaded element", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-16T10:00:00Z"));
    const plays: number[] = [];
    const made: string[] = [];
    const makeAudio = (src: string) => {
      made.push(src);
      return { cloneNode: () => ({ volume: 1, play: function (this: { volume: number }) { plays.push(this.volume); return Promise.resolve(); } }) } as unknown as HTMLAudioElement;
    };
    const sound = createNotificationSoundPlayer(makeAudio);
    sound.preload();
    const deps = {
      playSound: () => void sound.play(),
      countAlert: vi.fn(),
      showDesktopNotification: vi.fn(),
      showToast: vi.fn(),
    };
    handleBarNotification(deps, { id: "n1", sourceType: "COMMENT", title: "A", body: "B" });
    vi.advanceTimersByTime(500);
    handleBarNotification(deps, { id: "n2", sourceType: "COMMENT", title: "A" });
    expect(plays).toEqual([0.85]);
    vi.advanceTimersByTime(700);
    handleBarNotification(deps, { id: "n3", sourceType: "MESSAGE", sourceId: "chat-1", title: "Mina", body: "hello" });
    expect(plays).toEqual([0.85, 0.85]);
    expect(made).toEqual(["/sounds/bubble-pop-soft.mp3"]);
    expect(deps.countAlert).toHaveBeenCalledTimes(3);
    expect(deps.showDesktopNotification).toHaveBeenCalledWith("A", "B");
    expect(deps.showToast).toHaveBeenCalledTimes(1);
    // Without a text id nothing happens.
    handleBarNotification(deps, { id: 7, title: "x" });
    handleBarNotification(deps, null);
    expect(deps.countAlert).toHaveBeenCalledTimes(3);
  });
});
