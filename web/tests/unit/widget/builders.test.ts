import { describe, expect, it } from "vitest";
import {
  alertRow,
  buildMemoBubble,
  buildResourceBubble,
  buildScheduleBubble,
  buildTodoBubble,
  documentRow,
  memoLabel,
  memoRow,
  taskRow,
  type BuildContext,
} from "@/widget/data/builders";
import { translateIn } from "@/i18n/messages";

// Noon of a Wednesday in the tests' zone (west of UTC).
const now = new Date(2026, 2, 11, 12, 0, 0);
const at = (days: number, hour = 9, minute = 0) => new Date(2026, 2, 11 + days, hour, minute).toISOString();
const context = (extra: Partial<BuildContext> = {}): BuildContext => ({
  now,
  roomId: null,
  roomName: null,
  roomNames: {},
  currentUserId: "me",
  ...extra,
});

describe("task rows", () => {
  it.each([
    ["due today at 14:05", at(0, 14, 5), "D-DAY", "14:05", "today"],
    ["due today by date only", "2026-03-11", "D-DAY", "widget.due.today", "today"],
    ["due tomorrow", at(1), "D-1", "widget.due.tomorrow", "tomorrow"],
    ["due in 3 days", at(3), "D-3", "D-3", "later"],
    ["overdue by 2 days", at(-2), "D+2", "widget.due.past", "overdue"],
    ["late this evening, past midnight in UTC", at(0, 23, 30), "D-DAY", "23:30", "today"],
    ["without a due date", null, "widget.task.inProgress", "widget.task.inProgress", undefined],
  ])("%s", (_name, dueAt, status, handoffLabel, dueTone) => {
    const row = taskRow({ id: "t", title: "Task", status: "IN_PROGRESS", dueAt }, context(), { roomView: false });
    expect(row).toMatchObject({ status, handoffLabel });
    expect(row.dueTone).toBe(dueTone);
  });

  it("links a room's task to the room's work page and names the room", () => {
    const row = taskRow({ id: "t", title: "Task", status: "TODO", roomId: "r1" }, context({ roomNames: { r1: "Launch" } }), { roomView: false });
    expect(row).toMatchObject({ handoffUrl: "/app/project-rooms/r1/work", roomName: "Launch", sourceKind: "room" });
    const unnamed = taskRow({ id: "t", status: "TODO", roomId: "r2" }, context(), { roomView: false });
    expect(unnamed.roomName).toBe("widget.todo.roomFallback");
    expect(taskRow({ id: "p", status: "TODO" }, context(), { roomView: false })).toMatchObject({ handoffUrl: "/app", sourceKind: "personal" });
  });

  it("orders my tasks by due group, due time, then the latest change, with done tasks last", () => {
    const tasks = [
      { id: "done-old", status: "DONE", updatedAt: at(-5) },
      { id: "none", status: "TODO" },
      { id: "later", status: "TODO", dueAt: at(4) },
      { id: "today-date-only", status: "TODO", dueAt: "2026-03-11" },
      { id: "today-16", status: "TODO", dueAt: at(0, 16) },
      { id: "today-10", status: "TODO", dueAt: at(0, 10) },
      { id: "overdue", status: "TODO", dueAt: at(-1) },
      { id: "tomorrow", status: "TODO", dueAt: at(1) },
      { id: "done-new", status: "DONE", updatedAt: at(-1) },
    ];
    const todo = buildTodoBubble(tasks, null, context());
    expect(todo.rows.map((row) => row.id)).toEqual([
      "overdue",
      "today-10",
      "today-16",
      "today-date-only",
      "tomorrow",
      "later",
      "none",
      "done-new",
      "done-old",
    ]);
    expect(todo).toMatchObject({ metric: "7", compactValues: { count: 7 } });
  });

  it("counts open tasks, names the first one and keeps the done ratio", () => {
    const todo = buildTodoBubble(
      [
        { id: "a", title: "First", status: "TODO", dueAt: at(0) },
        { id: "b", title: "Done", status: "DONE" },
      ],
      null,
      context(),
    );
    expect(todo).toMatchObject({ metric: "1", notificationLabel: "First", progressRatio: 0.5, panelBody: "widget.todo.body" });
    expect(buildTodoBubble([], null, context())).toMatchObject({ notificationLabel: "widget.todo.none", progressRatio: 0 });
  });

  it("shows on the room board only tasks without an assignee or assigned to the current user, by status", () => {
    const board = [
      { id: "other", status: "TODO", assigneeUserId: "someone-else" },
      { id: "blocked", status: "BLOCKED", assigneeUserId: "me" },
      { id: "todo", status: "TODO" },
      { id: "progress", status: "IN_PROGRESS", assigneeUserId: null },
      { id: "review", status: "REVIEW", assigneeUserId: "me" },
      { id: "done", status: "DONE" },
    ];
    const todo = buildTodoBubble([], board, context({ roomId: "r1", roomName: "Launch" }));
    expect(todo.todoView!.room.map((row) => row.id)).toEqual(["progress", "review", "todo", "blocked", "done"]);
    expect(todo.todoView!.room[0]).toMatchObject({ kanbanTone: "IN_PROGRESS", kanbanLabel: "widget.task.inProgress", handoffUrl: "/app/project-rooms/r1/work" });
    expect(todo.todoView).toMatchObject({ hasRoom: true, roomName: "Launch" });
  });
});

describe("memo rows", () => {
  it.each([
    ["a first line of 40 characters", "0123456789012345678901234567890123456789\nmore", "012345678901234567890123456789012345..."],
    ["a first line of exactly 36", "012345678901234567890123456789012345", "012345678901234567890123456789012345"],
    ["blank lines before the text", "\n   \n  Call back  \nthen", "Call back"],
    ["an all-blank memo", "  \n\t\n", "widget.memo.empty"],
  ])("%s", (_name, body, label) => {
    expect(memoLabel(body)).toBe(label);
  });

  it("shows the whole body as detail only when it says more than the label", () => {
    expect(memoRow({ id: "m", body: "One line" }, null).detail).toBeUndefined();
    expect(memoRow({ id: "m", body: "Title\nbody" }, null).detail).toBe("Title\nbody");
    expect(memoRow({ id: "m", body: "x" }, "r1").handoffUrl).toBe("/app?roomId=r1");
  });

  it("keeps only active memos", () => {
    const memo = buildMemoBubble([{ id: "a", body: "A", status: "ACTIVE" }, { id: "b", body: "B", status: "ARCHIVED" }], null, context());
    expect(memo.rows.map((row) => row.id)).toEqual(["a"]);
    expect(memo).toMatchObject({ metric: "1", notificationLabel: "widget.memo.saved", panelBody: "widget.memo.personalBody" });
  });
});

describe("schedule, resource and alert rows", () => {
  it("falls back to the dashboard's schedules without a room only", () => {
    const today = [{ id: "d", title: "Standup", startsAt: at(0, 9, 30) }];
    expect(buildScheduleBubble(null, null, today, context())).toMatchObject({ metric: "09:30", notificationLabel: "Standup" });
    const inRoom = buildScheduleBubble(null, [{ id: "p", title: "Dentist", allDay: true }], today, context({ roomId: "r1" }));
    expect(inRoom).toMatchObject({ rows: [], metric: "0", notificationLabel: "widget.schedule.none" });
    expect(inRoom.personalRows![0]).toMatchObject({ status: "widget.schedule.allDay", handoffUrl: "/app/calendar" });
  });

  it("opens a room's resource on the room's resources page, a personal one on /app/resources", () => {
    const bubble = buildResourceBubble(
      [
        { id: "a b", title: "Plan", status: "READY", roomId: "r1" },
        { id: "p", title: "Mine", status: "ANALYZING" },
        { id: "memo", title: "Memo", kind: "MEMO" },
      ],
      context(),
    );
    expect(bubble.rows.map((row) => row.handoffUrl)).toEqual(["/app/project-rooms/r1/resources?resourceId=a%20b", "/app/resources?resourceId=p"]);
    expect(bubble.rows[1].status).toBe("widget.resourceStatus.analyzing");
  });

  it.each([
    ["MESSAGE", "/app/chat", undefined],
    ["CHAT_INVITE", "/app/chat", "message"],
    ["FRIEND_REQUEST", "/app/chat?mode=direct&friends=1", "friend"],
    ["ROOM_INVITE", "/app/project-rooms", "friend"],
    ["COMMENT", "/app/resources", "resource"],
    ["AGENT", "/app/agent", "agent"],
    ["SYSTEM", "/app", undefined],
  ])("an alert from %s", (sourceType, handoffUrl, kind) => {
    const row = alertRow({ id: "n", sourceType }, { title: "Title", body: "Body" });
    expect(row).toMatchObject({ handoffUrl, label: "Title", detail: "Body", status: "" });
    expect(row.kind).toBe(kind);
  });

  it("labels an alert by its body, else by its kind", () => {
    expect(alertRow({ id: "n" }, { title: null, body: "Only body" })).toMatchObject({ label: "Only body" });
    expect(alertRow({ id: "n" }, { title: " ", body: null }).label).toBe("widget.kind.notification");
  });
});

describe("a generated document's row", () => {
  it.each([
    ["MEETING_NOTES", "Meeting notes", "회의록"],
    ["RESOURCE_SUMMARY", "Resource summary", "자료 요약"],
    ["SOMETHING_NEW", "Generated draft", "생성된 초안"],
    [null, "Generated draft", "생성된 초안"],
  ])("%s reads as %s, never as the service's code", (documentType, english, korean) => {
    const row = documentRow({ id: "d1", title: "Kick-off", documentType });
    expect([translateIn("en", row.status!), translateIn("ko", row.status!)]).toEqual([english, korean]);
  });
});
