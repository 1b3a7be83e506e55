import { describe, expect, it } from "vitest";
import { formatClock, formatDuration } from "@/widget/timer/format";
import { buildTimerBubble, elapsedTextOf, readTimeLog, snapshotOf, type TimeLog } from "@/widget/timer/record";

const at = Date.parse("2026-03-02T10:00:00Z");
const log = (fields: Partial<TimeLog>): TimeLog => ({
  id: "log-1",
  status: "RUNNING",
  timerType: "WORK",
  roomId: null,
  startedAt: "2026-03-02T09:00:00Z",
  lastStartedAt: null,
  durationSeconds: null,
  ...fields,
});
const context = (fields: Partial<Parameters<typeof buildTimerBubble>[1]> = {}) => ({
  now: new Date(at),
  roomId: null,
  roomName: null,
  roomNames: {},
  currentUserId: null,
  ...fields,
});

describe("shown times", () => {
  it.each([
    [0, "00:00"],
    [42, "00:42"],
    [59.6, "01:00"],
    [-5, "00:00"],
    [Number.NaN, "00:00"],
    [7385, "123:05"],
  ])("%s seconds show as %s", (seconds, shown) => {
    expect(formatDuration(seconds)).toBe(shown);
  });

  it("the clock is the local time with two digits each", () => {
    expect(formatClock(new Date(2026, 0, 5, 7, 3, 9))).toBe("07:03:09");
  });
});

describe("the elapsed value of a timer row", () => {
  const row = (fields: Partial<TimeLog>) => buildTimerBubble(log(fields), context()).rows[0];
  it.each([
    ["a paused timer shows what it holds and does not advance", { status: "PAUSED", durationSeconds: 125, lastStartedAt: "2026-03-02T09:59:00Z" }, "02:05"],
    ["a paused timer without a duration shows zero", { status: "PAUSED" }, "00:00"],
    ["a running one adds the seconds since its last start", { durationSeconds: 60, lastStartedAt: "2026-03-02T09:59:30Z" }, "01:30"],
    ["without a last start it counts from the start", { durationSeconds: null }, "60:00"],
    ["a start in the future never goes below what it holds", { durationSeconds: 10, lastStartedAt: "2026-03-02T10:05:00Z" }, "00:10"],
    ["an unreadable start gives the fallback", { startedAt: "not a time", lastStartedAt: null }, "--"],
  ] as const)("%s", (_name, fields, shown) => {
    expect(elapsedTextOf(row(fields as Partial<TimeLog>), at, "--")).toBe(shown);
  });
});

describe("the timer bubble record", () => {
  it.each([
    ["RUNNING", "widget.timerStatus.running", "widget.timer.pause"],
    ["PAUSED", "widget.timerStatus.paused", "widget.timerAction.resume"],
    ["ENDED", "widget.timerStatus.ended", "widget.timerAction.start"],
    ["NEEDS_RECOVERY", "widget.timerStatus.needsRecovery", "widget.timerAction.start"],
    ["ODD", "ODD", "widget.timerAction.start"],
  ])("a %s time log reads %s with the action %s", (status, metricLabel, actionLabel) => {
    const record = buildTimerBubble(log({ status }), context());
    expect([record.metricLabel, record.actionLabel, record.notificationLabel]).toEqual([metricLabel, actionLabel, "widget.timer.recording"]);
  });

  it("without a time log it waits, shows 00:00 and has no row", () => {
    const record = buildTimerBubble(null, context());
    expect(record).toMatchObject({
      rows: [],
      metric: "00:00",
      compactLabel: "widget.timer.count",
      compactValues: { value: "00:00" },
      metricLabel: "widget.timer.waiting",
      actionLabel: "widget.timerAction.start",
      notificationLabel: "widget.timer.noneRunning",
      panelBody: "widget.timer.body",
    });
  });

  it("labels the row by its type and names its room from the names, else from the selected room", () => {
    const general = buildTimerBubble(log({ timerType: "GENERAL" }), context()).rows[0];
    expect(general).toMatchObject({ kind: "time", label: "widget.timer.generalTimer" });
    expect(general.roomName).toBeUndefined();
    const named = buildTimerBubble(log({ roomId: "r1" }), context({ roomNames: { r1: "Launch" } })).rows[0];
    expect([named.label, named.roomName]).toEqual(["widget.timer.workTimer", "Launch"]);
    const selected = buildTimerBubble(log({ roomId: "r2" }), context({ roomId: "r2", roomName: "Selected" })).rows[0];
    expect(selected.roomName).toBe("Selected");
    const other = buildTimerBubble(log({ roomId: "r3" }), context({ roomId: "r2", roomName: "Selected" })).rows[0];
    expect(other.roomName).toBeUndefined();
  });

  it("counts the metric from the running stretch", () => {
    const record = buildTimerBubble(log({ durationSeconds: 30, lastStartedAt: "2026-03-02T09:59:00Z" }), context());
    expect([record.metric, record.compactValues]).toEqual(["01:30", { value: "01:30" }]);
  });
});

describe("time logs from the service and for the shell", () => {
  it("reads an answer with an id and nothing else", () => {
    expect(readTimeLog(null)).toBeNull();
    expect(readTimeLog({ status: "RUNNING" })).toBeNull();
    expect(readTimeLog({ id: 7, status: "PAUSED", durationSeconds: 12 })).toMatchObject({ id: "7", status: "PAUSED", durationSeconds: 12, roomId: null });
  });

  it("keeps no snapshot of an ended timer", () => {
    expect(snapshotOf(log({ status: "ENDED" }))).toBeNull();
    expect(snapshotOf(log({ status: "PAUSED", durationSeconds: 5 }))).toMatchObject({ id: "log-1", status: "PAUSED", durationSeconds: 5, timerType: "WORK" });
  });
});
