// How the timer bubble writes times: durations as MM:SS (minutes grow past two digits), the clock
// as HH:MM:SS of the local time, and the date in the page's language.
import { getLocale } from "@/i18n/messages";

const two = (value: number) => String(value).padStart(2, "0");

export function formatDuration(seconds: number): string {
  const whole = Number.isFinite(seconds) ? Math.max(0, Math.round(seconds)) : 0;
  return `${two(Math.floor(whole / 60))}:${two(whole % 60)}`;
}

export function formatClock(now: Date): string {
  return `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`;
}

// The month is written out in the panel and the bar's preview, shortened in the ghost form.
export function formatClockDate(now: Date, month: "long" | "short" = "long"): string {
  const options: Intl.DateTimeFormatOptions = { weekday: "short", day: "numeric", month };
  if (month === "long") options.year = "numeric";
  return now.toLocaleDateString(getLocale(), options);
}

// Whole seconds between a start and now; null when the start cannot be read.
export function secondsSince(start: string | number | null | undefined, now: number): number | null {
  if (start === null || start === undefined || start === "") return null;
  const at = typeof start === "number" ? start : Date.parse(start);
  if (!Number.isFinite(at)) return null;
  return Math.floor((now - at) / 1000);
}
