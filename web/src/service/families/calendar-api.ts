// Schedules kept by the service, and the link to the user's Google calendars.
import { buildQuery } from "../query";
import { del, get, patch, post, segment } from "./request-helpers";

export interface ScheduleQuery {
  from?: string;
  to?: string;
  // Pages that think in ranges give start and end; they mean from and to.
  start?: string;
  end?: string;
  roomId?: string;
  page?: number;
  size?: number;
}

export interface CalendarRange {
  from: string;
  to: string;
}

const rangeQuery = (input: ScheduleQuery) =>
  buildQuery({ from: input.from ?? input.start, to: input.to ?? input.end, roomId: input.roomId, page: input.page, size: input.size });

export const calendarApi = {
  listSchedules: (input: ScheduleQuery = {}) => get(`/api/schedules${rangeQuery(input)}`),
  createSchedule: (input: Record<string, unknown>) => post("/api/schedules", input),
  updateSchedule: (scheduleId: string, input: Record<string, unknown>) => patch(`/api/schedules/${segment(scheduleId)}`, input),
  removeSchedule: (scheduleId: string) => del(`/api/schedules/${segment(scheduleId)}`),

  getConnectUrl: (redirectUri?: string) => get<{ authorizeUrl: string }>(`/api/calendar/google/connect${buildQuery({ redirectUri })}`),
  callback: (input: { code: string; redirectUri: string }) => post("/api/calendar/google/callback", { code: input.code, redirectUri: input.redirectUri }),
  getConnection: () => get("/api/calendar/google/connection"),
  disconnect: () => del("/api/calendar/google/connection"),
  listGoogleCalendars: () => get("/api/calendar/google/calendars"),
  getRoomCalendar: (roomId: string) => get(`/api/calendar/rooms/${segment(roomId)}/calendar`),
  listGroups: (input: CalendarRange & { roomId?: string; localLimit?: number; googleCalendarIds?: readonly string[] }) =>
    get(
      `/api/calendar/groups${buildQuery({
        from: input.from,
        to: input.to,
        roomId: input.roomId,
        localLimit: input.localLimit,
        googleCalendarIds: input.googleCalendarIds,
      })}`,
    ),
  sync: (input: CalendarRange & { calendarIds?: readonly string[] }) =>
    post(`/api/calendar/sync${buildQuery({ from: input.from, to: input.to, calendarIds: input.calendarIds })}`),
  pushUnsynced: (input: CalendarRange & { calendarIds?: readonly string[] }) =>
    post(`/api/calendar/push-unsynced${buildQuery({ from: input.from, to: input.to, calendarIds: input.calendarIds })}`),
  listEvents: (input: ScheduleQuery = {}) => get(`/api/calendar/events${rangeQuery(input)}`),
  createEvent: (input: Record<string, unknown>) => post("/api/calendar/events", input),
  updateEvent: (eventId: string, input: Record<string, unknown>) => patch(`/api/calendar/events/${segment(eventId)}`, input),
  removeEvent: (eventId: string) => del(`/api/calendar/events/${segment(eventId)}`),
};
