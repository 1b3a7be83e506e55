// The integrations tab: the Google Calendar connection.
import { useI18n } from "@/i18n/i18n-provider";
import { sayAt, StatusSpot } from "@/desktop-settings/status-spot";
import type { TabProps } from "./tab-props";

export function isCalendarConnected(connection: Record<string, unknown> | null): boolean {
  return connection?.connected === true || connection?.status === "ACTIVE";
}

export function IntegrationsTab({ data, ready, services, update, say: sayAnywhere }: TabProps) {
  const { t } = useI18n();
  const say = sayAt(sayAnywhere, "google");
  const connected = isCalendarConnected(data.googleConnection);
  const connect = async () => {
    try {
      const answer = (await services.connectGoogle()) as Record<string, unknown> | null;
      // In a browser the page has left for the provider; inside the shell the answer is the connection.
      if (!answer) return;
      update((current) => ({ ...current, googleConnection: answer }));
      if (isCalendarConnected(answer)) say({ text: t("settings.msg.googleConnected"), tone: "approved" });
      else say({ text: t("settings.msg.googleConnectFailed"), tone: "warning" });
    } catch {
      say({ text: t("settings.msg.googleConnectFailed"), tone: "warning" });
    }
  };
  const disconnect = async () => {
    try {
      await services.disconnectGoogle();
      update((current) => ({ ...current, googleConnection: { connected: false } }));
      say({ text: t("settings.msg.googleDisconnected"), tone: "approved" });
    } catch {
      say({ text: t("settings.msg.googleDisconnectFailed"), tone: "warning" });
    }
  };
  return (
    <section class="settings-section" aria-labelledby="settings-integrations-title">
      <header class="settings-section-head">
        <h2 id="settings-integrations-title">{t("settings.nav.integrations")}</h2>
        <p>{t("settings.integrations.desc")}</p>
      </header>
      <div class="settings-row">
        <div class="settings-row-text">
          <strong>{t("settings.integrations.google")}</strong>
          <span class={`badge is-${connected ? "approved" : "neutral"}`}>
            {t(connected ? "settings.integrations.connected" : "settings.integrations.notConnected")}
          </span>
        </div>
        {connected ? (
          <button type="button" class="button" disabled={!ready} onClick={() => void disconnect()}>
            {t("settings.integrations.disconnect")}
          </button>
        ) : (
          <button type="button" class="button is-primary" disabled={!ready} onClick={() => void connect()}>
            {t("settings.integrations.connect")}
          </button>
        )}
        <StatusSpot at="google" />
      </div>
    </section>
  );
}
