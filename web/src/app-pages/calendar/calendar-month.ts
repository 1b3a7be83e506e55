// One month of the calendar in local time: its range for the service and the weeks of its grid.
export interface MonthRange {
  from: string;
  to: string;
}

export interface Month {
  year: number;
  // 0 for January.
  month: number;
}

export function monthOf(date: Date): Month {
  return { year: date.getFullYear(), month: date.getMonth() };
}

export function shiftMonth({ year, month }: Month, by: number): Month {
  const date = new Date(year, month + by, 1);
  return monthOf(date);
}

// From the first day 00:00 to the last day 23:59:59.999.
export function monthRange({ year, month }: Month): MonthRange {
  return { from: new Date(year, month, 1).toISOString(), to: new Date(year, month + 1, 1, 0, 0, 0, -1).toISOString() };
}

export function dayKey(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// Whole weeks, Sunday first, that cover the month.
export function monthWeeks({ year, month }: Month): Date[][] {
  const first = new Date(year, month, 1);
  const start = new Date(year, month, 1 - first.getDay());
  const last = new Date(year, month + 1, 0);
  const weeks: Date[][] = [];
  for (let cursor = start; cursor <= last || weeks.length === 0; ) {
    const week: Date[] = [];
    for (let day = 0; day < 7; day += 1) {
      week.push(cursor);
      cursor = new Date(cursor.getFullYear(), cursor.getMonth(), cursor.getDate() + 1);
    }
    weeks.push(week);
  }
  return weeks;
}

// The local day an event starts on, or null without a readable start.
export function eventDayKey(startsAt: unknown): string | null {
  const time = typeof startsAt === "string" ? Date.parse(startsAt) : Number.NaN;
  return Number.isFinite(time) ? dayKey(new Date(time)) : null;
}
