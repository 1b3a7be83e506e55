// What the calendar page reads and changes, as one record of functions, and the Google sync of a
// month (pull, then push).
import { listItems } from "@/app-layout/plain-request";
import { calendarApi, projectRoomApi } from "@/service/families";
import { startRead } from "@/service/start-reads";
import { startGoogleCalendarConnect } from "@/session/calendar-connect";
import type { MonthRange } from "./calendar-month";
import type { GoogleGroups } from "./google-groups";
import type { Row, ScheduleEditServices } from "./schedule-edit";

export interface CalendarServices extends ScheduleEditServices {
  listRooms(): Promise<unknown>;
  listSchedules(range: MonthRange, roomId: string | null): Promise<unknown>;
  listRoomEvents(roomId: string): Promise<unknown>;
  getConnection(): Promise<unknown>;
  listGroups(range: MonthRange): Promise<unknown>;
  listGoogleCalendars(): Promise<unknown>;
  pull(range: MonthRange, calendarIds: string[]): Promise<unknown>;
  push(range: MonthRange): Promise<unknown>;
  connect(): Promise<unknown>;
  disconnect(): Promise<unknown>;
}

export function defaultCalendarServices(): CalendarServices {
  return {
    listRooms: () => startRead("page", "/api/project-rooms", projectRoomApi.list),
    listSchedules: (range, roomId) => calendarApi.listSchedules({ ...range, size: 80, roomId: roomId ?? undefined }),
    listRoomEvents: (roomId) => projectRoomApi.listEvents(roomId, { limit: 100 }),
    getConnection: calendarApi.getConnection,
    listGroups: (range) => calendarApi.listGroups({ ...range, localLimit: 1 }),
    listGoogleCalendars: calendarApi.listGoogleCalendars,
    pull: (range, calendarIds) => calendarApi.sync({ ...range, calendarIds }),
    push: (range) => calendarApi.pushUnsynced(range),
    connect: () => startGoogleCalendarConnect(),
    disconnect: calendarApi.disconnect,
    createSchedule: calendarApi.createSchedule,
    updateSchedule: calendarApi.updateSchedule,
    removeSchedule: calendarApi.removeSchedule,
    updateEvent: calendarApi.updateEvent,
    removeEvent: calendarApi.removeEvent,
  };
}

export interface Connection {
  connected: boolean;
  email: string;
}

export function connectionOf(reply: unknown): Connection {
  const row = (reply ?? {}) as Row;
  return { connected: row.status === "ACTIVE", email: typeof row.email === "string" ? row.email : typeof row.accountEmail === "string" ? row.accountEmail : "" };
}

export async function loadGoogleGroups(services: CalendarServices, range: MonthRange): Promise<GoogleGroups> {
  const [groups, calendars] = await Promise.all([services.listGroups(range), services.listGoogleCalendars()]);
  return { groups: listItems<Row>(groups).filter((group) => group?.type === "GOOGLE_CALENDAR"), calendars: listItems<Row>(calendars) };
}

export function selectedCalendarIds(calendars: readonly Row[]): string[] {
  return calendars.filter((calendar) => calendar && calendar.selected !== false && calendar.id !== undefined).map((calendar) => String(calendar.id));
}

export interface SyncResult {
  pulled: number;
  pushed: number;
  schedules: Row[];
}

function countOf(reply: unknown, schedules: Row[]): number {
  const row = (reply ?? {}) as Row;
  for (const value of [row.count, row.syncedCount, row.pulledCount, row.pushedCount, row.importedCount]) if (typeof value === "number") return value;
  return schedules.length;
}

const schedulesOf = (reply: unknown): Row[] => {
  const row = reply as Row | null;
  if (Array.isArray(row)) return row;
  return listItems<Row>(row?.schedules ?? row?.items ?? []);
};

export async function syncMonth(
  services: CalendarServices,
  range: MonthRange,
  calendarIds: string[],
  parts: { pull: boolean; push: boolean } = { pull: true, push: true },
): Promise<SyncResult> {
  const pulledReply = parts.pull ? await services.pull(range, calendarIds) : null;
  const pushedReply = parts.push ? await services.push(range) : null;
  const pulled = schedulesOf(pulledReply);
  const pushed = schedulesOf(pushedReply);
  return { pulled: parts.pull ? countOf(pulledReply, pulled) : 0, pushed: parts.push ? countOf(pushedReply, pushed) : 0, schedules: [...pulled, ...pushed] };
}
