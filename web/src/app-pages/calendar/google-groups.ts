// The Google calendars and their groups of events for a month, kept five minutes per account and
// month, with one request in flight per key.
export const GOOGLE_GROUPS_TTL_MS = 300_000;

export interface GoogleGroups {
  groups: Record<string, any>[];
  calendars: Record<string, any>[];
}

export interface GoogleGroupsCache {
  read(key: { email: string; from: string; to: string }, load: () => Promise<GoogleGroups>, refresh?: boolean): Promise<GoogleGroups>;
}

export function createGoogleGroupsCache(now = () => Date.now()): GoogleGroupsCache {
  const kept = new Map<string, { at: number; value: GoogleGroups }>();
  const inFlight = new Map<string, Promise<GoogleGroups>>();
  return {
    read({ email, from, to }, load, refresh = false) {
      const key = `${email}\n${from}\n${to}`;
      const pending = inFlight.get(key);
      if (pending) return pending;
      const hit = kept.get(key);
      if (!refresh && hit && now() - hit.at < GOOGLE_GROUPS_TTL_MS) return Promise.resolve(hit.value);
      const request = load().then(
        (value) => {
          kept.set(key, { at: now(), value });
          inFlight.delete(key);
          return value;
        },
        (error: unknown) => {
          inFlight.delete(key);
          throw error;
        },
      );
      inFlight.set(key, request);
      return request;
    },
  };
}

// Only the groups that come from Google, and the events they hold.
export function googleEventsOf(groups: readonly Record<string, any>[]): Record<string, any>[] {
  return groups
    .filter((group) => group?.type === "GOOGLE_CALENDAR")
    .flatMap((group) => {
      const events = group.events ?? group.items ?? group.schedules;
      return Array.isArray(events) ? events.map((event: Record<string, any>) => ({ ...event, calendarName: group.name ?? group.title ?? null })) : [];
    });
}
