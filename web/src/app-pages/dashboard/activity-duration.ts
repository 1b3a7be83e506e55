// Focus time from activity records: overlapping or touching intervals count once; a record
// without a usable interval counts its own duration.
export interface ActivityRecord {
  appName?: string | null;
  startedAt?: string | null;
  endedAt?: string | null;
  durationSeconds?: unknown;
}

export function getDeoverlappedActivityDurationSeconds(records: readonly ActivityRecord[]): number {
  const intervals: [number, number][] = [];
  let loose = 0;
  for (const record of records) {
    const start = record.startedAt ? Date.parse(record.startedAt) : Number.NaN;
    const end = record.endedAt ? Date.parse(record.endedAt) : Number.NaN;
    if (Number.isFinite(start) && Number.isFinite(end) && start < end) intervals.push([start, end]);
    else if (typeof record.durationSeconds === "number" && Number.isFinite(record.durationSeconds) && record.durationSeconds >= 0)
      loose += record.durationSeconds;
  }
  intervals.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  let merged = 0;
  let current: [number, number] | null = null;
  for (const interval of intervals) {
    if (current && interval[0] <= current[1]) {
      current[1] = Math.max(current[1], interval[1]);
      continue;
    }
    if (current) merged += Math.floor((current[1] - current[0]) / 1000);
    current = [interval[0], interval[1]];
  }
  if (current) merged += Math.floor((current[1] - current[0]) / 1000);
  return Math.max(0, merged + loose);
}

// Per application, a blank name under the fallback label's key.
export function focusByApp(records: readonly ActivityRecord[], fallbackName: string): { appName: string; seconds: number }[] {
  const groups = new Map<string, ActivityRecord[]>();
  for (const record of records) {
    const name = record.appName?.trim() || fallbackName;
    groups.set(name, [...(groups.get(name) ?? []), record]);
  }
  return [...groups.entries()]
    .map(([appName, group]) => ({ appName, seconds: getDeoverlappedActivityDurationSeconds(group) }))
    .sort((a, b) => b.seconds - a.seconds);
}
