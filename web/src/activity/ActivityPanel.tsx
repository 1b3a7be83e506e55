// The privacy tab's activity panel (inside the shell only): the capture loop's state, today's
// activity grouped by application, window and room, and recording, reloading and deleting.
import { useEffect, useMemo, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { DesktopOperations } from "@/desktop-settings/desktop-operations";
import { LOCAL_ACTIVITY_RECORDED_EVENT } from "@/desktop-settings/desktop-loops";
import { resultText, type StatusMessage } from "@/desktop-settings/desktop-format";
import { sayAt, StatusSpot } from "@/desktop-settings/status-spot";
import {
  activityRowStatus,
  activityTimeSpan,
  captureBadge,
  captureLine,
  distinctAppCount,
  groupActivityLogs,
  roomChipName,
  shortWindowTitle,
  todayRate,
  type ActivityAutoCaptureStatus,
  type ActivityGroup,
  type ActivityLog,
} from "./activity-groups";
import "./activity-panel.css";

export interface ActivityPanelProps {
  ops: DesktopOperations;
  consented: boolean;
  activities: ActivityLog[];
  setActivities(activities: ActivityLog[]): void;
  roomNames: ReadonlyMap<string, string>;
  say(message: StatusMessage): void;
}

export function ActivityPanel({ ops, consented, activities, setActivities, roomNames, say: sayAnywhere }: ActivityPanelProps) {
  const { t } = useI18n();
  // Under the record and refresh buttons; a deleted row is gone, so its message stands there too.
  const say = sayAt(sayAnywhere, "activity");
  const [status, setStatus] = useState<ActivityAutoCaptureStatus>({ lastStatus: "idle", running: false });
  const [busy, setBusy] = useState<"record" | "refresh" | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const groups = useMemo(() => groupActivityLogs(activities), [activities]);

  useEffect(() => ops.loops().subscribeActivityAutoCaptureStatus(setStatus), []);
  useEffect(() => {
    const onRecorded = (event: Event) => {
      const list = (event as CustomEvent<{ todayActivities?: unknown }>).detail?.todayActivities;
      if (Array.isArray(list)) setActivities(list as ActivityLog[]);
    };
    window.addEventListener(LOCAL_ACTIVITY_RECORDED_EVENT, onRecorded);
    return () => window.removeEventListener(LOCAL_ACTIVITY_RECORDED_EVENT, onRecorded);
  }, [setActivities]);

  const record = async () => {
    setBusy("record");
    try {
      const result = await ops.loops().recordCurrentActivityContext({ consentGranted: consented, recordMode: "incremental", roomId: ops.activeRoomId() });
      if (result.status !== "ready") return say({ text: resultText(result, t), tone: "warning" });
      const data = result.data ?? {};
      if (Array.isArray(data.todayActivities)) setActivities(data.todayActivities);
      const app = data.appName ?? "";
      say({
        text: data.windowTitle
          ? t("settings.msg.activityDetectedWindow", { app, window: data.windowTitle })
          : t("settings.msg.activityDetectedNoWindow", { app }),
        tone: "approved",
      });
    } finally {
      setBusy(null);
    }
  };

  const refresh = async () => {
    setBusy("refresh");
    try {
      const list = await ops.todayActivities();
      setActivities(list);
      say({ text: t("settings.msg.todayActivityLoaded", { count: list.length }), tone: "approved" });
    } catch {
      say({ text: t("settings.msg.activityLoadFailed"), tone: "warning" });
    } finally {
      setBusy(null);
    }
  };

  // A row stands for every log of its group: all of them go, or the list is read again.
  const remove = async (group: ActivityGroup) => {
    setDeleting(group.id);
    const ids = new Set(group.logs.map((log) => log.id));
    setActivities(activities.filter((log) => !ids.has(log.id)));
    try {
      const results = await Promise.allSettled([...ids].map((id) => ops.deleteActivity(id)));
      if (results.every((result) => result.status === "fulfilled")) return say({ text: t("settings.msg.activityDeleted"), tone: "approved" });
      await ops.todayActivities().then(setActivities, () => {});
      say({ text: t("settings.msg.activityDeleteFailed"), tone: "warning" });
    } finally {
      setDeleting(null);
    }
  };

  const badge = captureBadge(status);
  const rate = todayRate(activities);
  return (
    <section class="activity-panel" aria-label={t("activity.detection.sectionAria")}>
      <div class="activity-hero">
        <span class="settings-chip">{t("activity.detection.chip")}</span>
        <h3>{t("activity.detection.heroTitle")}</h3>
        <p>{t("activity.detection.heroDesc")}</p>
        <div class="activity-badges">
          <span class={`badge is-${consented ? "approved" : "warning"}`}>
            {t(consented ? "activity.detection.consented" : "activity.detection.notConsented")}
          </span>
          <span class={`badge is-${badge.tone}`} data-capture-badge>
            {t(badge.key)}
          </span>
          <span class="activity-capture-line">{captureLine(status, t)}</span>
        </div>
        <div class="activity-today">
          <strong>{t("activity.detection.appCount", { count: distinctAppCount(activities) })}</strong>
          <span>{t("activity.detection.todayTarget")}</span>
          <div
            class="activity-rate"
            role="progressbar"
            aria-label={t("activity.detection.todayRate")}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={rate}
          >
            <span style={{ width: `${rate}%` }} />
          </div>
        </div>
      </div>
      <div class="activity-recent">
        <header class="activity-recent-head">
          <div>
            <h3 id="activity-recent-title">{t("activity.detection.recent")}</h3>
            <p>{t("activity.detection.recentDesc")}</p>
          </div>
          <span class="settings-chip">{t("activity.detection.recent3h")}</span>
          <div class="settings-actions">
            <button type="button" class="button is-primary" aria-busy={busy === "record"} disabled={busy !== null} onClick={() => void record()}>
              {t("activity.detection.record")}
            </button>
            <button type="button" class="button" aria-busy={busy === "refresh"} disabled={busy !== null || !consented} onClick={() => void refresh()}>
              {t("activity.detection.refresh")}
            </button>
            <StatusSpot at="activity" />
          </div>
        </header>
        {groups.length ? (
          <ul class="activity-list" aria-labelledby="activity-recent-title">
            {groups.map((group, index) => {
              const rowStatus = activityRowStatus(index, group);
              const app = group.appName || t("settings.privacy.noAppName");
              const title = group.windowTitle;
              return (
                <li key={group.id} class="activity-row" data-activity-group={group.id}>
                  <span class={`badge is-${rowStatus === "tracking" ? "pending" : rowStatus === "suggested" ? "approved" : "neutral"}`}>
                    {t(`activity.detection.status.${rowStatus}`)}
                  </span>
                  <div class="activity-row-text">
                    <span class="activity-time">{activityTimeSpan(group, t)}</span>
                    <strong class="activity-app">{app}</strong>
                    <span class="activity-window" title={title || t("activity.detection.windowUnknown")}>
                      {title ? shortWindowTitle(title) : t("activity.detection.windowUnknown")}
                    </span>
                  </div>
                  <span class="settings-chip">
                    {group.roomId
                      ? t("activity.detection.roomScope", { room: roomChipName(group.roomId, roomNames) })
                      : t("activity.detection.personalScope")}
                  </span>
                  <button
                    type="button"
                    class="button"
                    aria-label={t("activity.detection.deleteRow", { app })}
                    aria-busy={deleting === group.id}
                    disabled={deleting === group.id}
                    onClick={() => void remove(group)}
                  >
                    {t("common.delete")}
                  </button>
                </li>
              );
            })}
          </ul>
        ) : (
          <p class="settings-empty">{t("activity.detection.empty")}</p>
        )}
      </div>
    </section>
  );
}
