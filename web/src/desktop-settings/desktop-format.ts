// The texts of the desktop tab that are built from values: monitor options, storage sizes, the
// database check's summary, and a local result turned into a status-line message.
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import type { MessageValues } from "@/i18n/messages";

type Translate = (key: string, values?: MessageValues) => string;

export const SEPARATOR = " \u00b7 ";

export interface MonitorInfo {
  id: string;
  isPrimary: boolean;
  name: string;
  position: { x: number; y: number };
  scaleFactor: number;
  size: { width: number; height: number };
}

export interface MonitorList {
  monitors: MonitorInfo[];
  preferredMonitorId: string | null;
}

export const PRIMARY_MONITOR = "primary";

export function monitorOptionLabel(monitor: MonitorInfo, index: number, t: Translate): string {
  const name = monitor.name?.trim() || t("settings.folders.monitorFallback", { index: index + 1 });
  const tag = monitor.isPrimary ? `${SEPARATOR}${t("settings.folders.primaryTag")}` : "";
  return `${name}${tag} - ${monitor.size.width}x${monitor.size.height} @ ${monitor.position.x},${monitor.position.y}`;
}

export function formatStorageSize(bytes: unknown): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes)) return "\u2014";
  if (bytes >= 1073741824) return `${(bytes / 1073741824).toFixed(1)}GB`;
  if (bytes >= 1048576) return `${Math.round(bytes / 1048576)}MB`;
  return `${Math.round(bytes / 1024)}KB`;
}

export interface IntegrityReport {
  databaseSizeBytes?: number | null;
  walSizeBytes?: number | null;
  pageCount?: number;
  freelistCount?: number;
  journalMode?: string;
  quickCheck?: string;
  recoveryRequired?: boolean;
}

export function integritySummary(report: IntegrityReport): string {
  return [
    `DB ${formatStorageSize(report.databaseSizeBytes)}`,
    `WAL ${formatStorageSize(report.walSizeBytes)}`,
    `${report.pageCount ?? 0} pages`,
    `free ${Math.max(0, report.freelistCount ?? 0)}`,
    `${report.journalMode ?? ""}`,
  ].join(SEPARATOR);
}

export function integrityMessage(report: IntegrityReport, t: Translate): { text: string; tone: Tone } {
  const summary = integritySummary(report);
  if (report.recoveryRequired)
    return { text: [t("settings.msg.cacheNeedsRecovery"), report.quickCheck ?? "", summary].join(SEPARATOR), tone: "warning" };
  return { text: `${t("settings.msg.cacheHealthy")}${SEPARATOR}${summary}`, tone: "approved" };
}

export type Tone = "approved" | "warning";

export interface StatusMessage {
  text: string;
  tone: Tone;
  // The control (or group of controls) whose action said it; the message shows beside it.
  at?: string;
}

export function resultText(result: Pick<LocalAdapterResult, "status"> & { message?: string }, t: Translate): string {
  if (result.status === "ready") return result.message || t("settings.msg.done");
  if (result.status === "unavailable") return t("settings.msg.availableInApp");
  return result.message ?? "";
}

export interface BubbleSetting {
  id?: string;
  bubbleType: string;
  enabled: boolean;
  minimized?: boolean;
  ghostMode?: boolean;
  opacity?: number | null;
}

export function bubbleWindowMode(bubble: BubbleSetting): "GHOST" | "TRANSLUCENT" | "DEFAULT" {
  if (bubble.ghostMode) return "GHOST";
  if (typeof bubble.opacity === "number" && bubble.opacity < 0.95) return "TRANSLUCENT";
  return "DEFAULT";
}

export function toBubbles(settings: unknown): BubbleSetting[] {
  const list = (settings as { bubbles?: unknown } | null)?.bubbles;
  return Array.isArray(list) ? (list as BubbleSetting[]) : [];
}
