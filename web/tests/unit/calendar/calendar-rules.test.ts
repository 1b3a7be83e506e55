import { describe, expect, it, vi } from "vitest";
import { AUTO_SYNC_INTERVAL_MS, FORCED_SYNC_DELAY_MS, createAutoSync } from "@/app-pages/calendar/auto-sync";
import { connectionOf, selectedCalendarIds, syncMonth, type CalendarServices } from "@/app-pages/calendar/calendar-data";
import { monthRange, monthWeeks, shiftMonth } from "@/app-pages/calendar/calendar-month";
import { GOOGLE_GROUPS_TTL_MS, createGoogleGroupsCache, googleEventsOf } from "@/app-pages/calendar/google-groups";
import { deleteSchedule, failureKey, mergeSchedules, newDraft, saveDraft, type ScheduleEditServices } from "@/app-pages/calendar/schedule-edit";

describe("a month of the calendar", () => {
  it("runs from the first day 00:00 to the last day 23:59:59.999 local time", () => {
    expect(monthRange({ year: 2026, month: 1 })).toEqual({
      from: new Date(2026, 1, 1).toISOString(),
      to: new Date(2026, 1, 28, 23, 59, 59, 999).toISOString(),
    });
    expect(shiftMonth({ year: 2026, month: 11 }, 1)).toEqual({ year: 2027, month: 0 });
    expect(shiftMonth({ year: 2026, month: 0 }, -1)).toEqual({ year: 2025, month: 11 });
  });

  it("is laid out in whole weeks from Sunday", () => {
    const weeks = monthWeeks({ year: 2026, month: 11 });
    expect(weeks).toHaveLength(5);
    expect(weeks[0][0].getDate()).toBe(29);
    expect(weeks[0][2].getDate()).toBe(1);
    expect(weeks.at(-1)?.at(-1)?.getDate()).toBe(2);
  });
});

describe("the automatic Google sync", () => {
  const setup = () => {
    let clock = 0;
    const sync = vi.fn(async () => {});
    let connected = true;
    const auto = createAutoSync({ sync, isConnected: () => connected, now: () => clock });
    return { auto, sync, advance: (ms: number) => (clock += ms), disconnect: () => (connected = false) };
  };

  it("runs at most once per five minutes without user action", async () => {
    const { auto, sync, advance } = setup();
    expect(await auto.request()).toBe(true);
    advance(AUTO_SYNC_INTERVAL_MS - 1);
    expect(await auto.request()).toBe(false);
    advance(1);
    expect(await auto.request()).toBe(true);
    expect(sync).toHaveBeenCalledTimes(2);
  });

  it("a forced run ignores the five minutes; nothing runs while disconnected", async () => {
    const { auto, sync, disconnect } = setup();
    await auto.request();
    expect(await auto.request(true)).toBe(true);
    disconnect();
    expect(await auto.request(true)).toBe(false);
    expect(sync).toHaveBeenCalledTimes(2);
  });

  it("never runs two at once", async () => {
    let finish: () => void = () => {};
    const sync = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const auto = createAutoSync({ sync, isConnected: () => true });
    const first = auto.request(true);
    expect(await auto.request(true)).toBe(false);
    finish();
    expect(await first).toBe(true);
  });

  it("forces one run half a second after a burst of changes", async () => {
    vi.useFakeTimers();
    try {
      const { auto, sync } = setup();
      await auto.request();
      auto.changed();
      await vi.advanceTimersByTimeAsync(FORCED_SYNC_DELAY_MS - 100);
      auto.changed();
      await vi.advanceTimersByTimeAsync(FORCED_SYNC_DELAY_MS - 1);
      expect(sync).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1);
      expect(sync).toHaveBeenCalledTimes(2);
      auto.changed();
      auto.dispose();
      await vi.advanceTimersByTimeAsync(FORCED_SYNC_DELAY_MS * 2);
      expect(sync).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the Google groups", () => {
  it("are kept five minutes per account and month, with one request in flight per key", async () => {
    let clock = 0;
    const cache = createGoogleGroupsCache(() => clock);
    const load = vi.fn(async () => ({ groups: [], calendars: [] }));
    const key = { email: "a@example.com", from: "f", to: "t" };
    await Promise.all([cache.read(key, load), cache.read(key, load)]);
    expect(load).toHaveBeenCalledTimes(1);
    await cache.read({ ...key, email: "b@example.com" }, load);
    expect(load).toHaveBeenCalledTimes(2);
    clock += GOOGLE_GROUPS_TTL_MS - 1;
    await cache.read(key, load);
    expect(load).toHaveBeenCalledTimes(2);
    clock += 1;
    await cache.read(key, load);
    expect(load).toHaveBeenCalledTimes(3);
  });

  it("take only Google's groups, and the selected calendars", () => {
    expect(googleEventsOf([{ type: "LOCAL", events: [{ id: "l" }] }, { type: "GOOGLE_CALENDAR", name: "Work", events: [{ id: "g" }] }])).toEqual([
      { id: "g", calendarName: "Work" },
    ]);
    expect(selectedCalendarIds([{ id: "a" }, { id: "b", selected: false }, { id: "c", selected: true }])).toEqual(["a", "c"]);
    expect(connectionOf({ status: "ACTIVE", email: "a@example.com" })).toEqual({ connected: true, email: "a@example.com" });
    expect(connectionOf({ status: "REVOKED" }).connected).toBe(false);
  });

  it("a sync pulls the selected calendars and then pushes, counting both", async () => {
    const order: string[] = [];
    const services = {
      pull: vi.fn(async () => (order.push("pull"), { schedules: [{ id: "s1" }, { id: "s2" }] })),
      push: vi.fn(async () => (order.push("push"), { pushedCount: 3, schedules: [] })),
    } as unknown as CalendarServices;
    const range = { from: "f", to: "t" };
    expect(await syncMonth(services, range, ["a"])).toEqual({ pulled: 2, pushed: 3, schedules: [{ id: "s1" }, { id: "s2" }] });
    expect(order).toEqual(["pull", "push"]);
    expect(services.pull).toHaveBeenCalledWith(range, ["a"]);
    expect((await syncMonth(services, range, [], { pull: false, push: true })).pulled).toBe(0);
  });
});

describe("saving a schedule", () => {
  const services = (): ScheduleEditServices & Record<string, ReturnType<typeof vi.fn>> => ({
    createSchedule: vi.fn(async (body) => ({ id: "new", ...body })),
    updateSchedule: vi.fn(async (id, body) => ({ id, ...body })),
    removeSchedule: vi.fn(async () => null),
    updateEvent: vi.fn(async (id, body) => ({ schedule: { id, ...body } })),
    removeEvent: vi.fn(async () => null),
  }) as any;
  const draft = { ...newDraft("2026-12-16"), title: "  Review  " };

  it("a new one starts 10:30 to 11:00 and is posted with its room or none", async () => {
    expect(newDraft("2026-12-16")).toMatchObject({ startTime: "10:30", endTime: "11:00" });
    const given = services();
    await saveDraft(given, { ...draft, scope: "room" }, { existing: null, roomId: "r1", googleConnected: false });
    expect(given.createSchedule).toHaveBeenCalledWith({
      allDay: false,
      endsAt: new Date(2026, 11, 16, 11, 0).toISOString(),
      roomId: "r1",
      startsAt: new Date(2026, 11, 16, 10, 30).toISOString(),
      title: "Review",
    });
    await saveDraft(given, draft, { existing: null, roomId: "r1", googleConnected: false });
    expect(given.createSchedule.mock.calls[1][0].roomId).toBeNull();
  });

  it("needs a title", async () => {
    const given = services();
    expect(await saveDraft(given, { ...draft, title: " " }, { existing: null, roomId: null, googleConnected: false })).toEqual({ ok: false, messageKey: "calendar.draft.titleRequired" });
    expect(given.createSchedule).not.toHaveBeenCalled();
  });

  it.each([
    ["a Google event id", { id: "s1", googleEventId: "g1" }, "updateEvent", "removeEvent"],
    ["a synced status", { id: "s1", syncStatus: "SYNCED" }, "updateEvent", "removeEvent"],
    ["neither", { id: "s1", syncStatus: "LOCAL_ONLY" }, "updateSchedule", "removeSchedule"],
  ])("a schedule with %s is changed through %s", async (_, existing, update, remove) => {
    const given = services();
    const outcome = await saveDraft(given, draft, { existing, roomId: null, googleConnected: true });
    expect(given[update]).toHaveBeenCalledWith("s1", expect.objectContaining({ title: "Review" }));
    expect(outcome).toMatchObject({ ok: true, schedule: { id: "s1", title: "Review" } });
    await deleteSchedule(given, existing);
    expect(given[remove]).toHaveBeenCalledWith("s1");
  });

  it("a new room schedule that Google refused asks to connect again", async () => {
    const given = services();
    given.createSchedule.mockResolvedValue({ id: "n", syncStatus: "SYNC_FAILED" });
    expect(await saveDraft(given, { ...draft, scope: "room" }, { existing: null, roomId: "r1", googleConnected: true })).toMatchObject({ reconsent: true });
    expect(await saveDraft(given, { ...draft, scope: "room" }, { existing: null, roomId: "r1", googleConnected: false })).toMatchObject({ reconsent: false });
  });

  it.each([
    [401, false, "calendar.draft.authRequired"],
    [403, true, "calendar.draft.saveForbidden"],
    [500, false, "calendar.draft.saveServerError"],
    [503, true, "calendar.draft.saveServerError"],
    [409, false, "calendar.draft.saveFailed"],
    [undefined, true, "calendar.draft.deleteFailed"],
  ])("status %s (deleting %s) reads %s", (status, deleting, key) => {
    expect(failureKey(Object.assign(new Error("x"), status === undefined ? {} : { status }), deleting)).toBe(key);
  });

  it("merges the schedules a sync returned by id", () => {
    expect(mergeSchedules([{ id: "a", title: "A" }, { id: "b", title: "B" }], [{ id: "b", title: "B2" }, { id: "c", title: "C" }])).toEqual([
      { id: "a", title: "A" },
      { id: "b", title: "B2" },
      { id: "c", title: "C" },
    ]);
  });
});
