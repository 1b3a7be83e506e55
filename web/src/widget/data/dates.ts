// Times as a bubble shows them, and calendar days counted in the machine's local time zone.
const hourMinute = new Intl.DateTimeFormat("ko-KR", { hour: "2-digit", minute: "2-digit", hour12: false });

function parseTime(value: unknown): Date | null {
  if (typeof value !== "string" || !value.trim()) return null;
  const dateOnly = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim());
  const time = dateOnly ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3])) : new Date(value);
  return Number.isNaN(time.getTime()) ? null : time;
}

// "HH:MM" in 24-hour form; nothing for an unreadable time.
export function shownTime(value: unknown): string {
  const time = parseTime(value);
  if (!time) return "";
  const parts = hourMinute.formatToParts(time);
  const hour = parts.find((part) => part.type === "hour")?.value ?? "";
  const minute = parts.find((part) => part.type === "minute")?.value ?? "";
  return `${hour.padStart(2, "0")}:${minute.padStart(2, "0")}`;
}

function localDayNumber(time: Date): number {
  return Math.round(Date.UTC(time.getFullYear(), time.getMonth(), time.getDate()) / 86_400_000);
}

// The item's local day minus today's, in days; null without a readable date.
export function dayDifference(value: unknown, now: Date): number | null {
  const time = parseTime(value);
  return time ? localDayNumber(time) - localDayNumber(now) : null;
}

// Whether the value carries a time of day, not only a date.
export function hasTimeOfDay(value: unknown): boolean {
  return typeof value === "string" && parseTime(value) !== null && !/^\d{4}-\d{2}-\d{2}$/.test(value.trim());
}

export function timeValue(value: unknown): number | null {
  return parseTime(value)?.getTime() ?? null;
}

export function startOfLocalDay(now: Date): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate());
}
