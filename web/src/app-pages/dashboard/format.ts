// Small texts the cards share: durations and times in the page's language.
import type { Locale } from "@/i18n/locale";

export function durationParts(seconds: number): { hours: number; minutes: number } {
  const whole = Math.max(0, Math.floor(seconds));
  return { hours: Math.floor(whole / 3600), minutes: Math.floor((whole % 3600) / 60) };
}

export function shortDateTime(iso: unknown, locale: Locale): string {
  const time = typeof iso === "string" ? Date.parse(iso) : Number.NaN;
  if (!Number.isFinite(time)) return "";
  return new Intl.DateTimeFormat(locale, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }).format(new Date(time));
}

export function rowTitle(row: Record<string, any>): string {
  const payload = row.payload && typeof row.payload === "object" ? row.payload : {};
  for (const value of [row.title, row.name, payload.title, payload.text, payload.content, payload.summary, row.body]) {
    if (typeof value === "string" && value.trim()) return value.trim();
  }
  return "";
}
