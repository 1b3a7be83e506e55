// The panels' own arithmetic: the resize gesture's frames, the ghost pick, the calendar and the
// agent command's text.
import { describe, expect, it, vi } from "vitest";
import type { WidgetBubbleRow } from "@/widget/data/types";
import { saveKeyName } from "@/widget/panels/memo-panel";
import { inferAgentCommandMode, personalReplyText, stripAgentCommandPrefix } from "@/widget/panels/agent-command";
import { ghostTodoRows } from "@/widget/panels/ghost";
import { createResizeGesture } from "@/widget/panels/resize";
import { monthGrid, nextHalfHour, pickerGrid, scheduleItems, touchesDay, wbsBar, weekStart } from "@/widget/panels/schedule-dates";
import { todoSections } from "@/widget/panels/todo-panel";

function gesture() {
  const frames: (() => void)[] = [];
  const resize = vi.fn(async (_input: Record<string, unknown>) => null);
  const stretch = vi.fn();
  const handle = createResizeGesture({
    bubbleType: "todo",
    windowId: "todo",
    resize,
    requestFrame: (callback) => frames.push(callback),
    cancelFrame: (id) => void (frames[id - 1] = () => {}),
    stretch,
  });
  const runFrames = () => frames.splice(0).forEach((frame) => frame());
  return { handle, resize, stretch, runFrames };
}

describe("the resize gesture", () => {
  it("sends at most one resize per animation frame, the latest size", () => {
    const { handle, resize, runFrames } = gesture();
    handle.begin(368, 404, 1000, 800);
    handle.move(1010, 805);
    handle.move(1020, 810);
    handle.move(1030, 790);
    expect(resize).not.toHaveBeenCalled();
    runFrames();
    expect(resize.mock.calls.map(([input]) => input)).toEqual([{ bubbleType: "todo", height: 394, width: 398, windowId: "todo" }]);
    runFrames();
    expect(resize).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an unsent move", [[1050, 830]], false, { width: 418, height: 434 }],
    ["only sent moves: the last one sent", [[1050, 830]], true, { width: 418, height: 434 }],
    ["no clamping of the size itself", [[0, 0]], false, { width: -632, height: -396 }],
  ] as const)("commits %s on pointer up", (_, moves, flushed, committed) => {
    const { handle, resize, runFrames } = gesture();
    handle.begin(368, 404, 1000, 800);
    for (const [x, y] of moves) handle.move(x, y);
    if (flushed) runFrames();
    handle.end();
    expect(resize.mock.calls.at(-1)![0]).toEqual({ bubbleType: "todo", commit: true, ...committed, windowId: "todo" });
    expect(resize.mock.calls.filter(([input]) => input.commit)).toHaveLength(1);
  });

  it("commits nothing without a move, stretches within 0.97..1.03 and ignores failures", async () => {
    const { handle, resize, stretch, runFrames } = gesture();
    handle.begin(368, 404, 0, 0);
    handle.end();
    expect(resize).not.toHaveBeenCalled();
    resize.mockRejectedValue(new Error("refused"));
    handle.begin(368, 404, 0, 0);
    handle.move(10, 0);
    expect(stretch.mock.calls.at(-1)).toEqual([1 + 10 * 0.0015, 1]);
    handle.move(100, -100);
    expect(stretch.mock.calls.at(-1)).toEqual([1.03, 0.97]);
    runFrames();
    // The stretch counts from the size last sent.
    handle.move(110, -100);
    expect(stretch.mock.calls.at(-1)![0]).toBeCloseTo(1.015);
    handle.end();
    expect(stretch.mock.calls.at(-1)).toEqual([1, 1]);
    await Promise.resolve();
  });
});

const row = (id: string, extra: Partial<WidgetBubbleRow> = {}): WidgetBubbleRow => ({ id, label: id, ...extra });

describe("the ghost form's to-do rows", () => {
  it.each([
    ["none", [], []],
    ["open only, at most five", ["a", "b", "c", "d", "e", "f"].map((id) => row(id)), ["a", "b", "c", "d", "e"]],
    ["done rows take the last two places", [...["a", "b", "c", "d", "e"].map((id) => row(id)), row("x", { checked: true }), row("y", { checked: true }), row("z", { checked: true })], ["a", "b", "c", "x", "y"]],
    ["few open rows leave the places empty", [row("x", { checked: true }), row("a"), row("y", { checked: true })], ["a", "x", "y"]],
  ])("%s", (_, rows, ids) => {
    expect(ghostTodoRows(rows).map((picked) => picked.id)).toEqual(ids);
  });
});

describe("the to-do sections", () => {
  it("groups mine by due tone and the room by status, done last, empty sections left out", () => {
    const mine = [row("late", { dueTone: "overdue" }), row("free"), row("now", { dueTone: "today" }), row("done", { checked: true })];
    expect(todoSections(mine, "mine").map((section) => [section.key, section.rows.map((picked) => picked.id)])).toEqual([
      ["overdue", ["late"]],
      ["today", ["now"]],
      ["none", ["free"]],
      ["done", ["done"]],
    ]);
    const board = [row("r", { kanbanTone: "REVIEW" }), row("plain"), row("odd", { kanbanTone: "UNKNOWN" }), row("p", { kanbanTone: "IN_PROGRESS" })];
    expect(todoSections(board, "room").map((section) => [section.key, section.rows.map((picked) => picked.id)])).toEqual([
      ["IN_PROGRESS", ["p"]],
      ["REVIEW", ["r"]],
      ["TODO", ["plain", "odd"]],
    ]);
  });
});

describe("the calendar", () => {
  it("keeps readable starts, sorted, with an end never before the start", () => {
    const items = scheduleItems([
      row("late", { startsAt: "2026-12-16T15:00:00" }),
      row("none", { startsAt: "soon" }),
      row("back", { startsAt: "2026-12-16T09:00:00", endsAt: "2026-12-15T09:00:00" }),
    ]);
    expect(items.map((item) => item.row.id)).toEqual(["back", "late"]);
    expect(items[0].end.getTime()).toBe(items[0].start.getTime());
  });

  it("an event from yesterday 23:00 to today 01:00 touches both days and not tomorrow", () => {
    const [item] = scheduleItems([row("night", { startsAt: "2026-12-15T23:00:00", endsAt: "2026-12-16T01:00:00" })]);
    expect([15, 16, 17].map((day) => touchesDay(item, new Date(2026, 11, day)))).toEqual([true, true, false]);
  });

  it("lays out months in whole Sunday weeks and the picker in six", () => {
    // December 2026 begins on a Tuesday and ends on a Thursday.
    const grid = monthGrid(new Date(2026, 11, 1));
    expect(grid).toHaveLength(35);
    expect([grid[0].getDate(), grid[0].getDay(), grid.at(-1)!.getDate()]).toEqual([29, 0, 2]);
    // February 2026 is four whole weeks.
    expect(monthGrid(new Date(2026, 1, 10))).toHaveLength(28);
    const picker = pickerGrid(new Date(2026, 1, 10));
    expect([picker.length, picker[0].getDate(), picker[0].getDay()]).toEqual([42, 1, 0]);
  });

  it.each([
    ["within the week", "2026-12-15T10:00:00", "2026-12-17T10:00:00", { column: 2, span: 3 }],
    ["from the week before", "2026-12-01T10:00:00", "2026-12-14T10:00:00", { column: 0, span: 2 }],
    ["into the week after", "2026-12-18T10:00:00", "2026-12-30T10:00:00", { column: 5, span: 2 }],
    ["a point in time", "2026-12-19T10:00:00", undefined, { column: 6, span: 1 }],
  ])("places a WBS bar %s", (_, startsAt, endsAt, bar) => {
    const [item] = scheduleItems([row("x", { startsAt, endsAt })]);
    expect(wbsBar(item, weekStart(new Date(2026, 11, 16)))).toEqual(bar);
  });

  it.each([
    [new Date(2026, 11, 16, 9, 0, 12), new Date(2026, 11, 16, 9, 30, 0)],
    [new Date(2026, 11, 16, 9, 29, 59), new Date(2026, 11, 16, 9, 30, 0)],
    [new Date(2026, 11, 16, 9, 30, 0), new Date(2026, 11, 16, 10, 0, 0)],
    [new Date(2026, 11, 16, 23, 45, 0), new Date(2026, 11, 17, 0, 0, 0)],
  ])("the next half hour after %s is %s", (now, next) => {
    expect(nextHalfHour(now)).toEqual(next);
  });
});

describe("the agent command's text", () => {
  it.each([
    ["/teroa 요약 오늘", "요약 오늘"],
    ["  /TEROA   review this ", "review this"],
    ["/teroa", ""],
    ["/teroas keep", "/teroas keep"],
    ["  plain question ", "plain question"],
  ])("strips the prefix of %j", (text, stripped) => {
    expect(stripAgentCommandPrefix(text)).toBe(stripped);
  });

  it.each([
    ["", "ANSWER"],
    ["요약 해줘", "SUMMARIZE"],
    ["Summary please", "SUMMARIZE"],
    ["review the draft", "SUGGEST"],
    ["タスク", "SUGGEST"],
    ["what is due", "ANSWER"],
  ])("infers the mode of %j", (text, mode) => {
    expect(inferAgentCommandMode(text)).toBe(mode);
  });

  it.each([
    [{ message: { body: { text: "  Hello " } } }, "Hello"],
    [{ message: { body: { text: " ", message: "From message" } } }, "From message"],
    [{ message: { body: { content: "From content" } } }, "From content"],
    [{ message: { body: "   " } }, "widget.agent.replyFallback"],
    [null, "widget.agent.replyFallback"],
  ])("reads the personal reply %j", (answer, text) => {
    expect(personalReplyText(answer)).toBe(text);
  });
});

describe("the key the memo composer's hint names", () => {
  it.each([
    ["MacIntel", "⌘"],
    ["iPad", "⌘"],
    ["Linux x86_64", "Ctrl"],
    ["Win32", "Ctrl"],
    ["", "Ctrl"],
  ])("%j: %s", (platform, key) => {
    expect(saveKeyName(platform)).toBe(key);
  });
});
