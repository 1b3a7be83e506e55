// The calendar's automatic Google sync: at most once per five minutes on its own, forced half a
// second after the month or the connection changes, never two at once.
export const AUTO_SYNC_INTERVAL_MS = 300_000;
export const FORCED_SYNC_DELAY_MS = 500;

export interface AutoSync {
  // Runs a sync unless one ran less than five minutes ago (forced: regardless); false when skipped.
  request(force?: boolean): Promise<boolean>;
  // The month or the connection changed: a forced sync follows shortly, once for a burst.
  changed(): void;
  dispose(): void;
}

export function createAutoSync({
  sync,
  isConnected,
  now = () => Date.now(),
}: {
  sync: () => Promise<unknown>;
  isConnected: () => boolean;
  now?: () => number;
}): AutoSync {
  let lastStart = Number.NEGATIVE_INFINITY;
  let running = false;
  let forcedTimer: ReturnType<typeof setTimeout> | undefined;
  let disposed = false;

  const request = async (force = false) => {
    if (disposed || running || !isConnected()) return false;
    if (!force && now() - lastStart < AUTO_SYNC_INTERVAL_MS) return false;
    running = true;
    lastStart = now();
    try {
      await sync();
    } catch {
      // A failed automatic sync is tried again at the next chance.
    } finally {
      running = false;
    }
    return true;
  };

  return {
    request,
    changed() {
      if (forcedTimer !== undefined) clearTimeout(forcedTimer);
      forcedTimer = setTimeout(() => {
        forcedTimer = undefined;
        void request(true);
      }, FORCED_SYNC_DELAY_MS);
    },
    dispose() {
      disposed = true;
      if (forcedTimer !== undefined) clearTimeout(forcedTimer);
    },
  };
}
