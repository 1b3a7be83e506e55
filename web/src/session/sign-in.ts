// Signing in: inside the shell through its loopback listener, in a browser by leaving for the
// provider and coming back to the callback page.
import { getApiBaseUrl } from "@/config/build-settings";
import { authApi, AuthConfigurationError, getAuthRedirectUri } from "@/service/auth-api";
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { setStoredAuthSessionAndWaitForTauriMirror, type AuthSession } from "./session-store";
import { buildSignInState, rememberSignInState, returnPathOfState, SIGN_IN_RETURN_PATH, takeRememberedSignInState } from "./sign-in-state";
import { navigate } from "@/routing/history";

export const LOOPBACK_REDIRECT_URI = "http://127.0.0.1:3791/auth/callback";
export const SIGN_IN_FAILED_PREFIX = "로그인 처리 실패: ";

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "Unknown error";
}

async function step<T>(name: string, run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    throw new Error(`${name}: ${messageOf(error)}`);
  }
}

// Resolves once the page is on its way to "/app/"; a failure names the step that failed.
export async function signInWithShell(go: (path: string) => void = (path) => navigate(path, { replace: true })): Promise<void> {
  const apiBaseUrl = getApiBaseUrl();
  const state = buildSignInState(SIGN_IN_RETURN_PATH);
  const { authorizeUrl } = await step("authorize", () =>
    tauriCommands.getTauriGoogleAuthorizationUrl({ apiBaseUrl, redirectUri: LOOPBACK_REDIRECT_URI, state }),
  );
  const session: AuthSession = await step("complete-oauth", () =>
    tauriCommands.completeTauriGoogleOauth({ apiBaseUrl, authorizeUrl, expectedState: state, redirectUri: LOOPBACK_REDIRECT_URI }),
  );
  await step("store-session", async () => {
    if (!session || typeof session !== "object") throw new Error("Unknown error");
    await setStoredAuthSessionAndWaitForTauriMirror({ ...session, clientType: "TAURI" });
  });
  try {
    await tauriCommands.openMainWindowRoute({ route: SIGN_IN_RETURN_PATH });
  } catch {
    await tauriCommands.showMainWindow().catch(() => {});
  }
  go(SIGN_IN_RETURN_PATH);
}

export type BrowserSignInFailure = "config" | "start";

// Leaves the page for the provider with a state of its own, kept for the callback to check.
export async function startBrowserSignIn(
  leave: (url: string) => void = (url) => window.location.assign(url),
): Promise<BrowserSignInFailure | null> {
  const state = buildSignInState("/app");
  try {
    const { authorizeUrl } = await authApi.getGoogleAuthorizationUrl({ state });
    rememberSignInState(state);
    leave(authorizeUrl);
    return null;
  } catch (error) {
    return error instanceof AuthConfigurationError ? "config" : "start";
  }
}

export type CallbackOutcome = { kind: "no-code" } | { kind: "refused" } | { kind: "failed"; error: unknown } | { kind: "signed-in"; returnTo: string };

// The callback of a browser sign-in: only the state this tab sent is accepted, once.
export async function completeBrowserSignIn(search: string): Promise<CallbackOutcome> {
  const query = new URLSearchParams(search);
  const code = query.get("code");
  const state = query.get("state");
  const expected = takeRememberedSignInState();
  if (!code) return { kind: "no-code" };
  if (!expected || state !== expected) return { kind: "refused" };
  try {
    await authApi.callbackGoogle({ clientType: isTauriRuntime() ? "TAURI" : "WEB", code, redirectUri: getAuthRedirectUri() });
    return { kind: "signed-in", returnTo: returnPathOfState(state) };
  } catch (error) {
    return { kind: "failed", error };
  }
}
