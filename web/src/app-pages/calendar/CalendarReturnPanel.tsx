// The browser's return from connecting Google Calendar: hands the code to the service, then goes
// back to the calendar.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { calendarConnectApi } from "@/service/families";
import "../sign-in-pages.css";

export const CALENDAR_RETURN_PATH = "/calendar/google/callback";

type Outcome = "working" | "no-code" | "connected" | "failed";

export function CalendarReturnPanel({
  search = window.location.search,
  origin = window.location.origin,
  callback = calendarConnectApi.callback,
  leave = (path: string) => window.location.replace(path),
}: {
  search?: string;
  origin?: string;
  callback?: (input: { code: string; redirectUri: string }) => Promise<unknown>;
  leave?: (path: string) => void;
}) {
  const { t } = useI18n();
  const [outcome, setOutcome] = useState<Outcome>("working");

  useEffect(() => {
    const code = new URLSearchParams(search).get("code");
    if (!code) return setOutcome("no-code");
    callback({ code, redirectUri: origin + CALENDAR_RETURN_PATH }).then(
      () => {
        setOutcome("connected");
        leave("/app/calendar");
      },
      () => setOutcome("failed"),
    );
  }, []);

  return (
    <main class="sign-in-page">
      <section class="sign-in-card">
        <h1>{t("calendar.googleCallback.title")}</h1>
        {outcome === "working" ? <p role="status">{t("common.loading")}</p> : null}
        {outcome === "connected" ? <p role="status">{t("calendar.googleCallback.redirecting")}</p> : null}
        {outcome === "no-code" ? (
          <section role="alert">
            <p>{t("calendar.googleCallback.noCode")}</p>
            <p>{t("calendar.googleCallback.failedStatus")}</p>
            <a class="button" href="/app/calendar">
              {t("calendar.googleCallback.back")}
            </a>
          </section>
        ) : null}
        {outcome === "failed" ? (
          <section role="alert">
            <p>{t("calendar.googleCallback.failed")}</p>
            <a class="button" href="/app/calendar">
              {t("calendar.googleCallback.back")}
            </a>
          </section>
        ) : null}
      </section>
    </main>
  );
}
