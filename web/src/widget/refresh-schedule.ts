// When a widget window reloads its data: a general refresh counter (throttled under the windows
// profile, with at most one deferred refresh) and one counter per data domain, fed by the other
// windows' data-changed events in batches of 250 ms.
export const widgetRefreshDomains = ["agent", "chat", "memo", "alert", "resource", "schedule", "timer", "todo"] as const;
export type WidgetRefreshDomain = (typeof widgetRefreshDomains)[number];

export function createRefreshThrottle(throttleMs: number, refresh: () => void) {
  let last = -Infinity;
  let deferred: ReturnType<typeof setTimeout> | null = null;
  const run = () => {
    last = Date.now();
    refresh();
  };
  return {
    request() {
      if (throttleMs <= 0) return run();
      if (deferred !== null) return;
      const wait = last + throttleMs - Date.now();
      if (wait <= 0) return run();
      deferred = setTimeout(() => {
        deferred = null;
        run();
      }, wait);
    },
    cancel() {
      if (deferred !== null) clearTimeout(deferred);
      deferred = null;
    },
  };
}

// The counter a received domain raises; "project-room" asks for a general refresh.
export function refreshTargetOf(domain: string): WidgetRefreshDomain | "refresh" | null {
  switch (domain) {
    case "agent":
    case "memo":
    case "resource":
    case "schedule":
    case "timer":
    case "todo":
      return domain;
    case "chat":
    case "friend":
      return "chat";
    case "notification":
      return "alert";
    case "project-room":
      return "refresh";
    default:
      return null;
  }
}

export const DATA_CHANGED_BATCH_MS = 250;

export function createDataChangedBatcher(handle: (target: WidgetRefreshDomain | "refresh") => void) {
  const domains = new Set<string>();
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    add(domain: string) {
      domains.add(domain);
      if (timer !== null) return;
      timer = setTimeout(() => {
        timer = null;
        const targets = new Set([...domains].map(refreshTargetOf));
        domains.clear();
        for (const target of targets) if (target) handle(target);
      }, DATA_CHANGED_BATCH_MS);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      domains.clear();
    },
  };
}
