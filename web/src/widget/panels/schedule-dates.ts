// Calendar arithmetic of the schedule panel, in the machine's local time. Weeks start on Sunday.
import type { WidgetBubbleRow } from "../data/types";

export interface ScheduleItem {
  row: WidgetBubbleRow;
  start: Date;
  end: Date;
}

const readable = (value: unknown): Date | null => {
  if (typeof value !== "string" || !value.trim()) return null;
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? null : time;
};

// The rows with a readable start, sorted by it; the end is never before the start.
export function scheduleItems(rows: WidgetBubbleRow[]): ScheduleItem[] {
  const items: ScheduleItem[] = [];
  for (const row of rows) {
    const start = readable(row.startsAt);
    if (!start) continue;
    const given = readable(row.endsAt);
    items.push({ row, start, end: given && given.getTime() >= start.getTime() ? given : start });
  }
  return items.sort((a, b) => a.start.getTime() - b.start.getTime());
}

export const dayStart = (time: Date) => new Date(time.getFullYear(), time.getMonth(), time.getDate());
export const addDays = (time: Date, days: number) => new Date(time.getFullYear(), time.getMonth(), time.getDate() + days);
export const addMonths = (time: Date, months: number) => new Date(time.getFullYear(), time.getMonth() + months, 1);
export const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

// Starts before the next day's midnight and ends at or after the day's.
export function touchesDay(item: ScheduleItem, day: Date): boolean {
  const start = dayStart(day);
  return item.start.getTime() < addDays(start, 1).getTime() && item.end.getTime() >= start.getTime();
}

export const weekStart = (time: Date) => addDays(dayStart(time), -time.getDay());

// Whole weeks from the Sunday on or before the month's first day to the Saturday on or after its last.
export function monthGrid(month: Date): Date[] {
  const first = new Date(month.getFullYear(), month.getMonth(), 1);
  const last = new Date(month.getFullYear(), month.getMonth() + 1, 0);
  const from = weekStart(first);
  const to = addDays(weekStart(last), 6);
  const days: Date[] = [];
  for (let day = from; day.getTime() <= to.getTime(); day = addDays(day, 1)) days.push(day);
  return days;
}

// The picker always shows six weeks.
export function pickerGrid(month: Date): Date[] {
  const from = weekStart(new Date(month.getFullYear(), month.getMonth(), 1));
  return Array.from({ length: 42 }, (_, index) => addDays(from, index));
}

const dayIndex = (week: Date, time: Date) => Math.round((dayStart(time).getTime() - week.getTime()) / 86_400_000);

// The bar of an item in a week's seven columns.
export function wbsBar(item: ScheduleItem, week: Date): { column: number; span: number } {
  const column = Math.max(0, Math.min(6, dayIndex(week, item.start)));
  const endColumn = Math.max(0, Math.min(6, dayIndex(week, item.end)));
  return { column, span: Math.max(1, endColumn - column + 1) };
}

export function touchesWeek(item: ScheduleItem, week: Date): boolean {
  return item.start.getTime() < addDays(week, 7).getTime() && item.end.getTime() >= week.getTime();
}

// Minutes below 30 go to half past, otherwise to the next full hour.
export function nextHalfHour(now: Date): Date {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours(), now.getMinutes() < 30 ? 30 : 60, 0, 0);
  return next;
}
