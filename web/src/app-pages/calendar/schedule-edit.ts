// Saving and deleting a schedule: one linked to Google goes through the calendar events, any other
// through the schedules; failures become the editor's notice.
export type Row = Record<string, any>;

export interface ScheduleDraft {
  id: string | null;
  title: string;
  // Local date and times: YYYY-MM-DD and HH:MM.
  date: string;
  startTime: string;
  endTime: string;
  scope: "room" | "personal";
}

export const DEFAULT_START_TIME = "10:30";
export const DEFAULT_END_TIME = "11:00";

export interface ScheduleEditServices {
  createSchedule(body: Record<string, unknown>): Promise<unknown>;
  updateSchedule(id: string, body: Record<string, unknown>): Promise<unknown>;
  removeSchedule(id: string): Promise<unknown>;
  updateEvent(id: string, body: Record<string, unknown>): Promise<unknown>;
  removeEvent(id: string): Promise<unknown>;
}

export function isGoogleLinked(schedule: Row | null | undefined): boolean {
  return Boolean(schedule && ((typeof schedule.googleEventId === "string" && schedule.googleEventId) || schedule.syncStatus === "SYNCED"));
}

const pad = (value: number) => String(value).padStart(2, "0");

export function newDraft(date: string): ScheduleDraft {
  return { id: null, title: "", date, startTime: DEFAULT_START_TIME, endTime: DEFAULT_END_TIME, scope: "personal" };
}

export function draftOf(schedule: Row): ScheduleDraft {
  const start = new Date(Date.parse(schedule.startsAt));
  const end = new Date(Date.parse(schedule.endsAt ?? schedule.startsAt));
  const time = (date: Date) => `${pad(date.getHours())}:${pad(date.getMinutes())}`;
  return {
    id: String(schedule.id),
    title: String(schedule.title ?? ""),
    date: `${start.getFullYear()}-${pad(start.getMonth() + 1)}-${pad(start.getDate())}`,
    startTime: time(start),
    endTime: time(end),
    scope: schedule.roomId ? "room" : "personal",
  };
}

function localIso(date: string, time: string): string {
  const [year, month, day] = date.split("-").map(Number);
  const [hours, minutes] = time.split(":").map(Number);
  return new Date(year, month - 1, day, hours, minutes).toISOString();
}

export type SaveOutcome = { ok: true; schedule: Row | null; reconsent: boolean } | { ok: false; messageKey: string };

export function failureKey(error: unknown, deleting: boolean): string {
  const status = (error as { status?: unknown } | null)?.status;
  if (status === 401) return "calendar.draft.authRequired";
  if (status === 403) return "calendar.draft.saveForbidden";
  if (typeof status === "number" && status >= 500) return "calendar.draft.saveServerError";
  return deleting ? "calendar.draft.deleteFailed" : "calendar.draft.saveFailed";
}

export async function saveDraft(
  services: ScheduleEditServices,
  draft: ScheduleDraft,
  { existing, roomId, googleConnected }: { existing: Row | null; roomId: string | null; googleConnected: boolean },
): Promise<SaveOutcome> {
  const title = draft.title.trim();
  if (!title) return { ok: false, messageKey: "calendar.draft.titleRequired" };
  const startsAt = localIso(draft.date, draft.startTime);
  const endsAt = localIso(draft.date, draft.endTime);
  const room = draft.scope === "room" && roomId ? roomId : null;
  try {
    if (existing) {
      const body = { endsAt, roomId: room, startsAt, title };
      if (isGoogleLinked(existing)) {
        const reply = (await services.updateEvent(String(existing.id), body)) as Row | null;
        return { ok: true, schedule: (reply?.schedule as Row | undefined) ?? null, reconsent: false };
      }
      return { ok: true, schedule: ((await services.updateSchedule(String(existing.id), body)) as Row | null) ?? null, reconsent: false };
    }
    const created = ((await services.createSchedule({ allDay: false, endsAt, roomId: room, startsAt, title })) as Row | null) ?? null;
    return { ok: true, schedule: created, reconsent: Boolean(room && googleConnected && created?.syncStatus === "SYNC_FAILED") };
  } catch (error) {
    return { ok: false, messageKey: failureKey(error, false) };
  }
}

export async function deleteSchedule(services: ScheduleEditServices, schedule: Row): Promise<{ ok: true } | { ok: false; messageKey: string }> {
  try {
    if (isGoogleLinked(schedule)) await services.removeEvent(String(schedule.id));
    else await services.removeSchedule(String(schedule.id));
    return { ok: true };
  } catch (error) {
    return { ok: false, messageKey: failureKey(error, true) };
  }
}

// The schedules a sync returned, merged into the shown ones by id.
export function mergeSchedules(shown: readonly Row[], returned: readonly Row[]): Row[] {
  const byId = new Map(shown.map((row) => [String(row.id), row]));
  for (const row of returned) if (row && row.id !== undefined) byId.set(String(row.id), { ...byId.get(String(row.id)), ...row });
  return [...byId.values()];
}
