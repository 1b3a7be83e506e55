// Today's activity logs as the activity panel lists them: joined by application, window and room,
// newest first, with their de-overlapped time and the texts of each row.
import { getDeoverlappedActivityDurationSeconds } from "@/app-pages/dashboard/activity-duration";
import type { MessageValues } from "@/i18n/messages";

export interface ActivityLog {
  id: string;
  appName?: string | null;
  windowTitle?: string | null;
  roomId?: string | null;
  createdAt?: string | null;
  startedAt?: string | null;
  endedAt?: string | null;
  durationSeconds?: unknown;
}

export interface ActivityGroup {
  appName: string;
  windowTitle: string;
  roomId: string | null;
  startedAt: string | null;
  id: string;
  latestCreatedAt: string | null;
  logs: ActivityLog[];
  durationSeconds: number;
}

type Translate = (key: string, values?: MessageValues) => string;

const timeOf = (text: string | null | undefined) => (text ? Date.parse(text) : Number.NaN);
const later = (a: number, b: number) => (Number.isNaN(b) ? false : Number.isNaN(a) || b > a);

export function groupActivityLogs(logs: readonly ActivityLog[]): ActivityGroup[] {
  const groups = new Map<string, ActivityLog[]>();
  for (const log of logs) {
    const key = JSON.stringify([log.appName?.trim() ?? "", log.windowTitle?.trim() ?? "", log.roomId ?? null]);
    groups.set(key, [...(groups.get(key) ?? []), log]);
  }
  const built = [...groups.values()].map((members): ActivityGroup => {
    let newest = members[0];
    let earliest: string | null = null;
    for (const log of members) {
      if (later(timeOf(newest.createdAt), timeOf(log.createdAt))) newest = log;
      if (log.startedAt && !Number.isNaN(timeOf(log.startedAt)) && (earliest === null || timeOf(log.startedAt) < timeOf(earliest)))
        earliest = log.startedAt;
    }
    return {
      appName: members[0].appName?.trim() ?? "",
      windowTitle: members[0].windowTitle?.trim() ?? "",
      roomId: members[0].roomId ?? null,
      startedAt: earliest,
      id: newest.id,
      latestCreatedAt: newest.createdAt ?? null,
      logs: members,
      durationSeconds: getDeoverlappedActivityDurationSeconds(members),
    };
  });
  // A group without a parsable creation time sorts last; ties keep the service's order.
  return built
    .map((group, index) => ({ group, index, at: timeOf(group.latestCreatedAt) }))
    .sort((a, b) => {
      const aUnknown = Number.isNaN(a.at);
      const bUnknown = Number.isNaN(b.at);
      if (aUnknown !== bUnknown) return aUnknown ? 1 : -1;
      return (aUnknown ? 0 : b.at - a.at) || a.index - b.index;
    })
    .map((entry) => entry.group);
}

export function activityDurationText(seconds: number | null | undefined, t: Translate): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds <= 0) return t("activity.detection.durationUnknown");
  const minutes = Math.max(1, Math.round(seconds / 60));
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours > 0 && rest > 0) return t("activity.detection.durationHoursMinutes", { hours, minutes: rest });
  if (hours > 0) return t("activity.detection.durationHours", { hours });
  return t("activity.detection.durationMinutes", { minutes: rest });
}

// Local hours and minutes of the start, then the duration; the duration alone without a start.
export function activityTimeSpan(group: Pick<ActivityGroup, "startedAt" | "durationSeconds">, t: Translate): string {
  const duration = activityDurationText(group.durationSeconds, t);
  const start = timeOf(group.startedAt);
  if (Number.isNaN(start)) return duration;
  const at = new Date(start);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(at.getHours())}:${pad(at.getMinutes())} - ${duration}`;
}

export const WINDOW_TITLE_LIMIT = 56;

export function shortWindowTitle(title: string): string {
  return title.length > WINDOW_TITLE_LIMIT ? `${title.slice(0, WINDOW_TITLE_LIMIT).trimEnd()}...` : title;
}

// A room without a known name goes by the part of its id before the first hyphen.
export function roomChipName(roomId: string, roomNames: ReadonlyMap<string, string>): string {
  const known = roomNames.get(roomId);
  if (known) return known;
  const hyphen = roomId.indexOf("-");
  return hyphen > 0 ? roomId.slice(0, hyphen) : roomId.slice(0, 8);
}

export type ActivityRowStatus = "tracking" | "suggested" | "local";

export function activityRowStatus(index: number, group: Pick<ActivityGroup, "roomId">): ActivityRowStatus {
  if (index === 0) return "tracking";
  return group.roomId ? "suggested" : "local";
}

export function distinctAppCount(logs: readonly ActivityLog[]): number {
  return new Set(logs.map((log) => log.appName?.trim() ?? "").filter(Boolean)).size;
}

// Eight logs a day fill the bar.
export function todayRate(logs: readonly ActivityLog[]): number {
  return logs.length ? Math.min(100, Math.round((logs.length / 8) * 100)) : 0;
}

export interface ActivityAutoCaptureStatus {
  lastStatus: "idle" | "capturing" | "recorded" | "waiting" | "blocked" | "failed" | "stopped" | string;
  running: boolean;
  lastAttemptAt?: string | null;
  lastSuccessAt?: string | null;
  lastAppName?: string | null;
  lastWindowTitle?: string | null;
  lastMessage?: string | null;
  lastErrorMessage?: string | null;
}

export type Tone = "approved" | "warning" | "pending";

const BADGE_KEYS: Record<string, string> = {
  capturing: "activity.detection.autoCapture.capturing",
  recorded: "activity.detection.autoCapture.recorded",
  waiting: "activity.detection.autoCapture.waiting",
  blocked: "activity.detection.autoCapture.blocked",
  failed: "activity.detection.autoCapture.failed",
};

export function captureBadge(status: ActivityAutoCaptureStatus): { key: string; tone: Tone } {
  const live = status.running && status.lastStatus !== "stopped";
  if (!live) return { key: "activity.detection.autoCapture.stopped", tone: "warning" };
  const key = BADGE_KEYS[status.lastStatus] ?? "activity.detection.autoCapture.idle";
  if (status.lastStatus === "failed" || status.lastStatus === "blocked") return { key, tone: "warning" };
  return { key, tone: status.lastStatus === "capturing" || status.lastStatus === "waiting" ? "pending" : "approved" };
}

export function captureLine(status: ActivityAutoCaptureStatus, t: Translate): string {
  if (status.lastErrorMessage) return status.lastErrorMessage;
  if (status.lastAppName) {
    return status.lastWindowTitle
      ? t("activity.detection.autoCapture.lastWindow", { app: status.lastAppName, window: status.lastWindowTitle })
      : t("activity.detection.autoCapture.lastApp", { app: status.lastAppName });
  }
  if (status.lastMessage) return status.lastMessage;
  if (status.lastAttemptAt) return t("activity.detection.autoCapture.lastAttempt");
  return t("activity.detection.autoCapture.noStatus");
}
