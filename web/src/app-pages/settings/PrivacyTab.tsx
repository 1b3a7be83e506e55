// The privacy tab: the two desktop consents and, inside the shell, the activity panel. Turning a
// consent on or off is what starts and stops its background loop.
import { useCallback, useMemo } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { PrivacyConsents } from "@/service/settings-api";
import { ActivityPanel } from "@/activity/ActivityPanel";
import type { ActivityLog } from "@/activity/activity-groups";
import { StatusSpot } from "@/desktop-settings/status-spot";
import type { TabProps } from "./tab-props";

type ConsentKey = "localFolderEnabled" | "activityDetectionEnabled";

const ROWS: { key: ConsentKey; title: string; desc: string }[] = [
  { key: "localFolderEnabled", title: "settings.privacy.folder.title", desc: "settings.privacy.folder.desc" },
  { key: "activityDetectionEnabled", title: "settings.privacy.activity.title", desc: "settings.privacy.activity.desc" },
];

export function PrivacyTab({ data, ready, desktop, ops, update, say }: TabProps) {
  const { t } = useI18n();
  const consents = data.consents;
  const roomNames = useMemo(() => new Map(data.rooms.map((room) => [room.id, room.name?.trim() || room.id])), [data.rooms]);
  const setActivities = useCallback((activities: ActivityLog[]) => update((current) => ({ ...current, activities })), [update]);

  const toggle = async (key: ConsentKey) => {
    const value = !consents[key];
    update((current) => ({ ...current, consents: { ...current.consents, [key]: value } }));
    const at = `consent:${key}`;
    say({ text: t("settings.msg.privacySaved"), tone: "approved", at });
    let answer: PrivacyConsents;
    try {
      answer = await ops.updatePrivacyConsents({ [key]: value });
    } catch {
      say({ text: t("settings.msg.privacySaveFailed"), tone: "warning", at });
      return;
    }
    update((current) => ({ ...current, consents: answer }));
    if (key === "activityDetectionEnabled") ops.loops().notifyActivityConsentChanged(answer.activityDetectionEnabled);
    else {
      ops.loops().notifyManagedFolderConsentChanged(answer.localFolderEnabled);
      if (answer.localFolderEnabled) void ops.watchAllManagedFolders();
    }
  };

  return (
    <div class="settings-stack">
      <section class="settings-section" aria-labelledby="settings-privacy-title">
        <header class="settings-section-head">
          <h2 id="settings-privacy-title">{t("settings.nav.privacy")}</h2>
          <p>{t("settings.privacy.desc")}</p>
        </header>
        <ul class="settings-list">
          {ROWS.map((row) => {
            const on = Boolean(consents?.[row.key]);
            return (
              <li key={row.key} class="settings-row" data-consent={row.key}>
                <div class="settings-row-text">
                  <span class="settings-row-title">
                    <strong id={`settings-consent-${row.key}`}>{t(row.title)}</strong>
                    <span class={`badge is-${on ? "approved" : "warning"}`}>
                      {t(on ? "settings.privacy.consented" : "settings.privacy.consentNeeded")}
                    </span>
                  </span>
                  <span id={`settings-consent-${row.key}-desc`}>{t(row.desc)}</span>
                  {!desktop && <span class="settings-note">{t("settings.row.desktopOnlyNote")}</span>}
                </div>
                <button
                  type="button"
                  role="switch"
                  class="settings-switch"
                  aria-checked={on}
                  aria-labelledby={`settings-consent-${row.key}`}
                  aria-describedby={`settings-consent-${row.key}-desc`}
                  disabled={!ready || !consents || !desktop}
                  onClick={() => void toggle(row.key)}
                >
                  <span class="settings-switch-knob" aria-hidden="true" />
                </button>
                <StatusSpot at={`consent:${row.key}`} />
              </li>
            );
          })}
        </ul>
        <p class="settings-note">{t("settings.privacy.guard")}</p>
      </section>
      {desktop && (
        <ActivityPanel
          ops={ops}
          consented={Boolean(consents?.activityDetectionEnabled)}
          activities={data.activities}
          setActivities={setActivities}
          roomNames={roomNames}
          say={say}
        />
      )}
    </div>
  );
}
