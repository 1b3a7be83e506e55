// The room's push of unsynced schedules to Google Calendar: once per window session per room when
// the page loads, and again 5 s after the last range change; never two at a time.
export const AUTO_PUSH_KEY_PREFIX = "teroa.room-calendar-auto-push:";
export const RANGE_PUSH_DELAY_MS = 5000;

// What the chart says of the room's calendar sync.
export type SyncLine = { kind: "checking" } | { kind: "off" } | { kind: "pending"; count: number } | { kind: "recording" };

export interface RoomCalendarPushDeps {
  roomId: string;
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  isConnected(): Promise<boolean>;
  push(): Promise<unknown>;
  onPushed(answer: unknown): void;
  now?: () => number;
}

export interface RoomCalendarPush {
  atLoad(): Promise<void>;
  afterRangeChange(): void;
  stop(): void;
}

export function createRoomCalendarPush(deps: RoomCalendarPushDeps): RoomCalendarPush {
  const key = AUTO_PUSH_KEY_PREFIX + deps.roomId;
  let running: Promise<boolean> | null = null;
  let again = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;

  // Whether the service took a push.
  const run = (): Promise<boolean> => {
    if (running) {
      again = true;
      return running;
    }
    running = (async () => {
      try {
        if (!(await deps.isConnected())) return false;
        deps.onPushed(await deps.push());
        return true;
      } catch {
        // A failed push waits for the next load or range change.
        return false;
      }
    })().finally(() => {
      running = null;
      if (again && !stopped) {
        again = false;
        void run();
      }
    });
    return running;
  };

  return {
    // The session's mark is made only by a push the service took: a room opened before Google was
    // connected, or while the push failed, is pushed at a later load.
    async atLoad() {
      try {
        if (deps.storage?.getItem(key)) return;
      } catch {
        // Without storage every load pushes.
      }
      if (!(await run())) return;
      try {
        deps.storage?.setItem(key, String((deps.now ?? Date.now)()));
      } catch {
        // Without storage every load pushes.
      }
    },
    afterRangeChange() {
      if (stopped) return;
      if (timer) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void run();
      }, RANGE_PUSH_DELAY_MS);
    },
    stop() {
      stopped = true;
      if (timer) clearTimeout(timer);
      timer = null;
    },
  };
}
