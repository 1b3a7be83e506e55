import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { candidateTitle } from "@/app-pages/rooms/work/CandidatesPanel";
import { BOARD_COLUMNS, columnOfTask, mergeTaskAnswer, moveTarget, tasksOfColumn, tasksUnderWbsItem, type RoomTask } from "@/app-pages/rooms/work/board";
import { AUTO_PUSH_KEY_PREFIX, createRoomCalendarPush } from "@/app-pages/rooms/work/calendar-push";
import { parseContractAmount, settingsErrorText } from "@/app-pages/rooms/work/room-settings";
import {
  GROUP_ACCENTS,
  accentOf,
  chartWindow,
  dayCount,
  deleteRefusal,
  draggedRange,
  isLocalWbsId,
  moveWbsItem,
  newWbsItem,
  normaliseRange,
  orderedWbs,
  rangeOfItem,
  scheduleOfItem,
  type WbsItem,
} from "@/app-pages/rooms/work/wbs";

const item = (id: string, parentId: string | null, orderNo: number): WbsItem => ({ id, parentId, orderNo, title: id, status: "TODO" });

describe("the task board", () => {
  it("keeps its four columns in order", () => {
    expect(BOARD_COLUMNS.map((column) => [column.key, column.status])).toEqual([
      ["todo", "TODO"],
      ["in-progress", "IN_PROGRESS"],
      ["review", "REVIEW"],
      ["done", "DONE"],
    ]);
  });

  it.each([
    ["TODO", "todo"],
    ["IN_PROGRESS", "in-progress"],
    ["REVIEW", "review"],
    ["BLOCKED", "review"],
    ["DONE", "done"],
    ["SOMETHING_NEW", "todo"],
  ])("a %s task is shown in %s", (status, column) => {
    expect(columnOfTask({ status })).toBe(column);
  });

  it("moves a blocked task with the status of the column it goes to, and not within its own", () => {
    const blocked: RoomTask = { id: "t1", title: "Wait for the client", status: "BLOCKED" };
    expect(moveTarget(blocked, "done")).toBe("DONE");
    expect(moveTarget(blocked, "in-progress")).toBe("IN_PROGRESS");
    expect(moveTarget(blocked, "review")).toBeNull();
    expect(tasksOfColumn([blocked, { id: "t2", title: "b", status: "REVIEW" }], "review").map((task) => task.id)).toEqual(["t1", "t2"]);
  });

  it("merges the service's answer but keeps a cleared link cleared", () => {
    const task: RoomTask = { id: "t1", title: "Draft", status: "TODO", wbsItemId: "w1", assigneeUserId: "u1" };
    expect(mergeTaskAnswer(task, { wbsItemId: null }, { id: "t1", title: "Draft v2", wbsItemId: "w1" })).toEqual({
      id: "t1",
      title: "Draft v2",
      status: "TODO",
      wbsItemId: null,
      assigneeUserId: "u1",
    });
    expect(mergeTaskAnswer(task, { title: "New" }, null)).toEqual(task);
  });

  it("lists for a group the tasks of the group and of every item under it", () => {
    const items = [item("g1", null, 1), item("i1", "g1", 1), item("i2", "g1", 2), item("g2", null, 2), item("i3", "g2", 1)];
    const tasks: RoomTask[] = [
      { id: "a", title: "a", status: "TODO", wbsItemId: "g1" },
      { id: "b", title: "b", status: "TODO", wbsItemId: "i2" },
      { id: "c", title: "c", status: "TODO", wbsItemId: "i3" },
      { id: "d", title: "d", status: "TODO", wbsItemId: null },
    ];
    expect(tasksUnderWbsItem(tasks, items, "g1").map((task) => task.id)).toEqual(["a", "b"]);
    expect(tasksUnderWbsItem(tasks, items, "i3").map((task) => task.id)).toEqual(["c"]);
  });
});

describe("the work breakdown", () => {
  it("gives a new item a local id and the next number among its siblings", () => {
    const items = [item("g1", null, 1), item("i1", "g1", 1), item("i2", "g1", 2)];
    const added = newWbsItem(items, { roomId: "r1", parentId: "g1", title: "Wireframes", now: Date.UTC(2026, 0, 5) });
    expect(added).toMatchObject({ parentId: "g1", orderNo: 3, status: "TODO", roomId: "r1", title: "Wireframes" });
    expect(added.id).toMatch(/^local-wbs-\d+-1767571200000$/);
    expect(isLocalWbsId(added.id)).toBe(true);
    expect(newWbsItem(items, { roomId: "r1", parentId: null, title: "Design" }).orderNo).toBe(2);
  });

  it("swaps an item with its neighbour, numbers the siblings 1, 2, ... and sends the known ones", () => {
    const items = [item("g1", null, 1), item("a", "g1", 1), item("local-wbs-1-5", "g1", 2), item("c", "g1", 3), item("g2", null, 2)];
    const moved = moveWbsItem(items, "c", "up");
    expect(moved.changed).toBe(true);
    expect(orderedWbs(moved.items).map((entry) => entry.id)).toEqual(["g1", "a", "c", "local-wbs-1-5", "g2"]);
    expect(moved.reorder).toEqual([
      { orderNo: 1, parentId: "g1", wbsItemId: "a" },
      { orderNo: 2, parentId: "g1", wbsItemId: "c" },
    ]);
  });

  it("does nothing when the first item of a group moves up or the last one down", () => {
    const items = [item("g1", null, 1), item("a", "g1", 1), item("b", "g1", 2)];
    expect(moveWbsItem(items, "a", "up")).toEqual({ items, changed: false, reorder: null });
    expect(moveWbsItem(items, "b", "down").changed).toBe(false);
  });

  it("sends no reorder when every sibling is local", () => {
    const items = [item("g1", null, 1), item("local-wbs-1-1", "g1", 1), item("local-wbs-2-1", "g1", 2)];
    const moved = moveWbsItem(items, "local-wbs-2-1", "up");
    expect(moved.changed).toBe(true);
    expect(moved.reorder).toBeNull();
  });

  it("takes a range from the start of its first day to the end of its last", () => {
    const range = normaliseRange(new Date(2026, 2, 3, 15, 20), new Date(2026, 2, 6, 9, 0));
    expect(range.startsAt).toEqual(new Date(2026, 2, 3, 0, 0, 0, 0));
    expect(range.endsAt).toEqual(new Date(2026, 2, 6, 23, 59, 59, 999));
    expect(dayCount(range)).toBe(4);
  });

  it("saves a range whose end was dragged before its start as one day long", () => {
    const range = normaliseRange(new Date(2026, 2, 10, 12, 0), new Date(2026, 2, 7, 12, 0));
    expect(range.startsAt).toEqual(new Date(2026, 2, 10));
    expect(range.endsAt).toEqual(new Date(2026, 2, 11));
    expect(dayCount(range)).toBe(1);
  });

  // 10 to 16 March: as the chart holds it, and as a one-day range ends (at the next midnight).
  const week = { startsAt: new Date(2026, 2, 10), endsAt: new Date(2026, 2, 16, 23, 59, 59, 999) };
  const oneDay = { startsAt: new Date(2026, 2, 10), endsAt: new Date(2026, 2, 11) };
  it.each([
    ["the start two days later", week, "start", 2, new Date(2026, 2, 12), new Date(2026, 2, 16)],
    ["the start three days earlier", week, "start", -3, new Date(2026, 2, 7), new Date(2026, 2, 16)],
    ["the end a week later", week, "end", 7, new Date(2026, 2, 10), new Date(2026, 2, 23)],
    ["the end of a one-day range a day later", oneDay, "end", 1, new Date(2026, 2, 10), new Date(2026, 2, 11)],
    ["the start of a one-day range a day later", oneDay, "start", 1, new Date(2026, 2, 11), new Date(2026, 2, 10)],
  ] as const)("a bar's end dragged: %s", (_, range, end, days, start, lastDay) => {
    expect(draggedRange(range, end, days)).toEqual({ start, lastDay });
  });

  it("saves a start dragged past the end as one day from the new start", () => {
    const moved = draggedRange(week, "start", 9);
    expect(normaliseRange(moved.start, moved.lastDay)).toEqual({ startsAt: new Date(2026, 2, 19), endsAt: new Date(2026, 2, 20) });
  });

  it("reads an item's range from its schedule without a task first, else spans 7 days", () => {
    const schedules = [
      { id: "s1", wbsItemId: "a", taskId: "t1", startsAt: "2026-03-01T00:00:00.000Z", endsAt: "2026-03-02T00:00:00.000Z" },
      { id: "s2", wbsItemId: "a", taskId: null, startsAt: "2026-04-01T00:00:00.000Z", endsAt: "2026-04-03T00:00:00.000Z" },
    ];
    expect(scheduleOfItem(schedules, "a")?.id).toBe("s2");
    expect(scheduleOfItem(schedules.slice(0, 1), "a")?.id).toBe("s1");
    const fallback = rangeOfItem({ ...item("b", null, 1), createdAt: new Date(2026, 4, 4, 13).toISOString() }, schedules, new Date());
    expect(fallback.startsAt).toEqual(new Date(2026, 4, 4));
    expect(dayCount(fallback)).toBe(7);
  });

  it("refuses to delete a group that still has items", () => {
    const items = [item("g1", null, 1), item("a", "g1", 1), item("g2", null, 2)];
    expect(deleteRefusal(items, "g1")).toBe("group-has-items");
    expect(deleteRefusal(items, "g2")).toBeNull();
    expect(deleteRefusal(items, "a")).toBeNull();
  });

  it("colours groups round robin in list order, items after their group, and a picked colour wins", () => {
    const groups = Array.from({ length: 6 }, (_, index) => item(`g${index}`, null, index + 1));
    const items = [...groups, item("a", "g1", 1)];
    expect(groups.map((group) => accentOf(items, group.id))).toEqual([...GROUP_ACCENTS, GROUP_ACCENTS[0]]);
    expect(accentOf(items, "a")).toBe(GROUP_ACCENTS[1]);
    expect(accentOf(items, "a", { g1: "#123abc" })).toBe("#123abc");
    expect(accentOf(items, "a", { g1: "red" })).toBe(GROUP_ACCENTS[1]);
  });

  it("reads the chart's schedules from 1 January of last year to 1 January of the year after next", () => {
    expect(chartWindow(new Date(2026, 5, 15))).toEqual({ from: new Date(2025, 0, 1), to: new Date(2028, 0, 1) });
  });
});

describe("the room's calendar push", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const storage = () => {
    const values = new Map<string, string>();
    return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value), values };
  };

  it("pushes once per window session per room at load", async () => {
    const session = storage();
    const push = vi.fn(async () => []);
    const make = (roomId: string) => createRoomCalendarPush({ roomId, storage: session, isConnected: async () => true, push, onPushed: () => {}, now: () => 42 });
    await make("r1").atLoad();
    await make("r1").atLoad();
    expect(push).toHaveBeenCalledTimes(1);
    expect(session.values.get(`${AUTO_PUSH_KEY_PREFIX}r1`)).toBe("42");
    await make("r2").atLoad();
    expect(push).toHaveBeenCalledTimes(2);
  });

  it("pushes nothing without a Google connection, and pushes at a later load once connected", async () => {
    const session = storage();
    const push = vi.fn(async () => []);
    let connected = false;
    const make = () => createRoomCalendarPush({ roomId: "r1", storage: session, isConnected: async () => connected, push, onPushed: () => {}, now: () => 7 });
    await make().atLoad();
    expect(push).not.toHaveBeenCalled();
    expect(session.values.has(`${AUTO_PUSH_KEY_PREFIX}r1`)).toBe(false);
    connected = true;
    await make().atLoad();
    expect(push).toHaveBeenCalledTimes(1);
    expect(session.values.get(`${AUTO_PUSH_KEY_PREFIX}r1`)).toBe("7");
  });

  it("a push the service refused leaves the session unmarked, so the next load tries again", async () => {
    const session = storage();
    const push = vi.fn().mockRejectedValueOnce(new Error("down")).mockResolvedValue([]);
    const make = () => createRoomCalendarPush({ roomId: "r1", storage: session, isConnected: async () => true, push, onPushed: () => {} });
    await make().atLoad();
    expect(session.values.has(`${AUTO_PUSH_KEY_PREFIX}r1`)).toBe(false);
    await make().atLoad();
    await make().atLoad();
    expect(push).toHaveBeenCalledTimes(2);
  });

  it("pushes 5 s after the last range change, one push at a time", async () => {
    let release = () => {};
    const push = vi.fn(() => new Promise<unknown[]>((resolve) => (release = () => resolve([]))));
    const onPushed = vi.fn();
    const pusher = createRoomCalendarPush({ roomId: "r1", storage: storage(), isConnected: async () => true, push, onPushed });
    pusher.afterRangeChange();
    await vi.advanceTimersByTimeAsync(4000);
    pusher.afterRangeChange();
    await vi.advanceTimersByTimeAsync(4999);
    expect(push).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(push).toHaveBeenCalledTimes(1);
    // A change while the push is out waits for it.
    pusher.afterRangeChange();
    await vi.advanceTimersByTimeAsync(5000);
    expect(push).toHaveBeenCalledTimes(1);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(push).toHaveBeenCalledTimes(2);
    release();
    await vi.advanceTimersByTimeAsync(0);
    expect(onPushed).toHaveBeenCalledTimes(2);
  });
});

describe("the room settings", () => {
  it.each([
    ["1,200,000", { ok: true, value: 1200000 }],
    [" 3 500 ", { ok: true, value: 3500 }],
    ["", { ok: true, value: null }],
    ["12만", { ok: false }],
  ])("the amount %j reads as %j", (text, expected) => {
    expect(parseContractAmount(text)).toEqual(expected);
  });

  it("shows the service's message, and the generic text for a bare network failure", () => {
    expect(settingsErrorText(new Error("Name is taken"), "generic")).toBe("Name is taken");
    expect(settingsErrorText(new TypeError("Failed to fetch"), "generic")).toBe("generic");
    expect(settingsErrorText(null, "generic")).toBe("generic");
  });
});

describe("a candidate's title", () => {
  it.each([
    ["its own title first", { id: "s1", title: "Own", payload: { title: "Payload" } }, "Own"],
    ["the payload's title", { id: "s1", payload: { title: "The dashboard shows the contract amount" } }, "The dashboard shows the contract amount"],
    ["the payload's text when it has no title", { id: "s1", payload: { title: "  ", text: "Ask for the permit" } }, "Ask for the permit"],
    ["the summary without a payload", { id: "s1", summary: "Short summary" }, "Short summary"],
    ["the id as a last resort", { id: "s1", payload: null }, "s1"],
  ])("%s", (_, candidate, expected) => {
    expect(candidateTitle(candidate)).toBe(expected);
  });
});
