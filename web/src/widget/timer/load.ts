// One read of the timer bubble's record: the service's running time log (without a room), the
// page's last adopted one, the stored snapshot, and the room names to show beside it.
import type { WidgetServiceRequest } from "../service";
import type { WorkTimerSnapshot } from "../preferences";
import { buildTimerBubble, pickRunningTimeLog, readTimeLog, type TimeLog, type TimerBubbleData } from "./record";

export interface TimerLoadInput {
  roomId: string | null;
  pageTimer: TimeLog | null;
  now?: Date;
}

export interface TimerLoadDeps {
  request: WidgetServiceRequest;
  readSnapshot: () => Promise<WorkTimerSnapshot | null>;
  readCachedRoomNames: (roomId: string | null) => Promise<Record<string, string> | null>;
}

export interface TimerLoadResult {
  record: TimerBubbleData;
  // The running time log's id, for the heartbeat; none unless it runs.
  runningId: string | null;
}

const answered = <T>(promise: Promise<T>) =>
  promise.then(
    (value) => ({ ok: true as const, value }),
    () => ({ ok: false as const, value: null }),
  );

export async function loadTimerRecord(input: TimerLoadInput, deps: TimerLoadDeps): Promise<TimerLoadResult> {
  const room = input.roomId;
  const [dashboard, snapshot, cachedNames, roomRecord] = await Promise.all([
    // With a room the service's dashboard does not speak for it.
    room ? Promise.resolve(null) : answered(deps.request("GET", "/api/dashboard/work")),
    deps.readSnapshot().catch(() => null),
    deps.readCachedRoomNames(room).catch(() => null),
    room ? deps.request("GET", `/api/project-rooms/${encodeURIComponent(room)}`).catch(() => null) : Promise.resolve(null),
  ]);
  const serviceTimer = dashboard?.ok ? readTimeLog((dashboard.value as { runningTimer?: unknown } | null)?.runningTimer) : null;
  const log = pickRunningTimeLog(serviceTimer, input.pageTimer, snapshot);
  const roomNames = { ...(cachedNames ?? {}) };
  const roomName = room ? ((roomRecord as { name?: unknown } | null)?.name ?? null) : null;
  if (room && typeof roomName === "string" && roomName) roomNames[room] = roomName;
  const record = buildTimerBubble(log, {
    now: input.now ?? new Date(),
    roomId: room,
    roomName: room ? (roomNames[room] ?? null) : null,
    roomNames,
    currentUserId: null,
  });
  if (dashboard && !dashboard.ok) {
    record.notificationLabel = "widget.data.partialIssue";
    record.panelBody = "widget.data.partialIssueBody";
  }
  return { record, runningId: log?.status === "RUNNING" ? log.id : null };
}
