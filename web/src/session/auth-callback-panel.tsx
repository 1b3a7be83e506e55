// The content of "/auth/callback": the browser's return from the provider. Only the state this tab
// sent is accepted; a stranger's sign-in link ends here without signing anyone in.
import { useEffect, useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import { completeBrowserSignIn, type CallbackOutcome } from "./sign-in";

export function AuthCallbackPanel() {
  const [outcome, setOutcome] = useState<CallbackOutcome | null>(null);

  useEffect(() => {
    void completeBrowserSignIn(window.location.search).then((result) => {
      setOutcome(result);
      if (result.kind === "signed-in") window.location.replace(result.returnTo);
    });
  }, []);

  if (!outcome) return <p class="teroa-auth-callback">{t("common.loading")}</p>;
  switch (outcome.kind) {
    case "signed-in":
      return <p class="teroa-auth-callback">{t("auth.callback.redirecting")}</p>;
    case "no-code":
      return (
        <section class="teroa-auth-callback" role="alert">
          <p>{t("auth.callback.noCode")}</p>
          <p>{t("auth.callback.failedStatus")}</p>
        </section>
      );
    default:
      return (
        <section class="teroa-auth-callback" role="alert">
          <p>{t(outcome.kind === "refused" ? "auth.callback.stateMismatch" : "auth.callback.failedRetry")}</p>
          <a href="/login">{t("auth.callback.backToLogin")}</a>
        </section>
      );
  }
}
