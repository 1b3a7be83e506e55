// The content of "/login": one button that signs in, through the shell's loopback listener inside
// the shell and by way of the provider's page in a browser.
import { useEffect, useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { useLiveAuthState } from "./live-auth";
import { restoreStoredAuthSessionFromTauri } from "./restore";
import { getStoredAuthSession } from "./session-store";
import { messageOf, SIGN_IN_FAILED_PREFIX, signInWithShell, startBrowserSignIn } from "./sign-in";
import { navigate } from "@/routing/history";

export function AuthPanel() {
  const inShell = isTauriRuntime();
  const live = useLiveAuthState();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!inShell) return undefined;
    let shown = true;
    void (async () => getStoredAuthSession() ?? (await restoreStoredAuthSessionFromTauri().catch(() => null)))().then((session) => {
      if (session && shown) navigate("/app/", { replace: true });
    });
    return () => {
      shown = false;
    };
  }, []);

  useEffect(() => {
    if (live.user) navigate(inShell ? "/app/" : "/app", { replace: true });
  }, [live.user]);

  const signIn = async () => {
    setBusy(true);
    setError("");
    if (inShell) {
      try {
        await signInWithShell();
        // The page is leaving: the panel stays busy.
      } catch (failure) {
        setError(SIGN_IN_FAILED_PREFIX + messageOf(failure));
        setBusy(false);
      }
      return;
    }
    const failure = await startBrowserSignIn();
    if (failure) {
      setError(t(failure === "config" ? "auth.panel.errorConfig" : "auth.panel.errorStart"));
      setBusy(false);
    }
  };

  const checking = live.status === "checking";
  const label = inShell
    ? t("auth.panel.googleLogin")
    : checking
      ? t("common.loading")
      : busy
        ? t("auth.panel.googleRedirecting")
        : t("auth.panel.googleLogin");
  const userName = live.user && typeof live.user.name === "string" ? live.user.name : "";

  return (
    <section class="teroa-auth-panel">
      {live.user ? (
        <p class="teroa-auth-session">
          {t("auth.panel.sessionNotice", { name: userName })} <a href="/app">{t("auth.panel.sessionOpenApp")}</a>
        </p>
      ) : null}
      <button type="button" class="teroa-auth-google" disabled={busy || checking} onClick={() => void signIn()}>
        {label}
      </button>
      {error ? (
        <p class="teroa-auth-error" role="alert">
          {error}
        </p>
      ) : null}
    </section>
  );
}
