// The account tab: the name and the language, sign-out and leaving the service.
import { useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { LOCALES, normalizeLocale } from "@/i18n/locale";
import { notifyUserUpdated } from "@/shell/bridge/page-events";
import { StatusSpot } from "@/desktop-settings/status-spot";
import type { TabProps } from "./tab-props";

const LANGUAGE_NAMES: Record<string, string> = { ko: "한국어", en: "English", ja: "日本語" };

export function AccountTab({ data, ready, services, update, say }: TabProps) {
  const { t, locale, setLocale } = useI18n();
  const [name, setName] = useState(String(data.user.name ?? ""));
  const [confirming, setConfirming] = useState(false);
  const user = data.user;

  const save = async (patch: { name?: string; locale?: string }, at: string) => {
    const body = {
      locale: patch.locale ?? user.locale ?? "ko",
      name: patch.name ?? user.name ?? "",
      timezone: user.timezone ?? "Asia/Seoul",
    };
    const shown = { ...user, ...body };
    update((current) => ({ ...current, user: shown }));
    notifyUserUpdated(shown);
    try {
      const saved = await services.updateMe(body);
      if (saved && typeof saved === "object") update((current) => ({ ...current, user: { ...shown, ...saved } }));
      say({ text: t("settings.msg.profileSaved"), tone: "approved", at });
    } catch {
      say({ text: t("settings.msg.profileSaveFailed"), tone: "warning", at });
    }
  };

  const submit = (event: Event) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || trimmed === (user.name ?? "")) return;
    void save({ name: trimmed }, "account-name");
  };

  const chooseLanguage = (value: string) => {
    const chosen = normalizeLocale(value);
    setLocale(chosen);
    void save({ locale: chosen }, "account-language");
  };

  const signOut = async () => {
    await services.signOut();
    services.navigate("/login");
  };

  const withdraw = async () => {
    try {
      await services.withdraw();
      services.navigate("/login");
    } catch {
      say({ text: t("settings.msg.withdrawFailed"), tone: "warning", at: "account-withdraw" });
    }
  };

  return (
    <section class="settings-section" aria-labelledby="settings-account-title">
      <header class="settings-section-head">
        <h2 id="settings-account-title">{t("settings.nav.account")}</h2>
        <p>{t("settings.account.desc")}</p>
      </header>
      <form class="settings-form" onSubmit={submit}>
        <label class="settings-field">
          <span>{t("settings.account.name")}</span>
          <input class="input" value={name} disabled={!ready} onInput={(event) => setName((event.currentTarget as HTMLInputElement).value)} />
        </label>
        <div class="settings-field">
          <span>{t("settings.account.email")}</span>
          <span class="settings-value">{user.email ?? "-"}</span>
        </div>
        <label class="settings-field">
          <span>{t("settings.account.language")}</span>
          <select
            class="settings-select"
            value={locale}
            disabled={!ready}
            onChange={(event) => chooseLanguage((event.currentTarget as HTMLSelectElement).value)}
          >
            {LOCALES.map((code) => (
              <option key={code} value={code} lang={code}>
                {LANGUAGE_NAMES[code]}
              </option>
            ))}
          </select>
        </label>
        <StatusSpot at="account-language" />
        <div class="settings-actions">
          <button type="submit" class="button is-primary" disabled={!ready || !name.trim() || name.trim() === (user.name ?? "")}>
            {t("settings.account.save")}
          </button>
          <StatusSpot at="account-name" />
        </div>
      </form>
      <div class="settings-actions settings-footer">
        <button type="button" class="button" onClick={() => void signOut()}>
          {t("settings.account.signOut")}
        </button>
        <button type="button" class="button is-danger" aria-expanded={confirming} onClick={() => setConfirming(!confirming)}>
          {t("settings.account.withdraw")}
        </button>
      </div>
      {confirming && (
        <div class="settings-panel" role="group" aria-label={t("settings.account.withdraw")}>
          <p>{t("settings.account.withdrawBody")}</p>
          <div class="settings-actions">
            <button type="button" class="button is-danger" onClick={() => void withdraw()}>
              {t("settings.account.withdrawConfirm")}
            </button>
            <button type="button" class="button" onClick={() => setConfirming(false)}>
              {t("common.cancel")}
            </button>
            <StatusSpot at="account-withdraw" />
          </div>
        </div>
      )}
    </section>
  );
}
