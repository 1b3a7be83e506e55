// One token refresh at a time: within a window every 401 waits for the same refresh, and across the
// windows of the origin the exclusive Web Lock keeps two windows from spending one refresh token.
import { getApiBaseUrl } from "@/config/build-settings";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import {
  clearStoredAuthSession,
  getAuthClientType,
  getAuthRefreshToken,
  setStoredAuthSession,
  setStoredAuthSessionAndWaitForTauriMirror,
  type AuthSession,
} from "@/session/session-store";

export const AUTH_REFRESH_LOCK = "teroa-auth-refresh";
const REFRESH_TIMEOUT_MS = 15_000;
const REFUSED_CODES = new Set(["AUTH_REFRESH_TOKEN_EXPIRED", "AUTH_REFRESH_TOKEN_REUSED", "AUTH_INVALID_TOKEN"]);

export type RefreshOutcome = "refreshed" | "invalid" | "unavailable";

export async function storeRefreshedSession(session: AuthSession): Promise<void> {
  if (isTauriRuntime()) await setStoredAuthSessionAndWaitForTauriMirror(session);
  else setStoredAuthSession(session);
}

async function refreshOnce(seenBefore: string | null): Promise<RefreshOutcome> {
  // Read only once the lock is held: a window that waited sees its predecessor's new token.
  const refreshToken = getAuthRefreshToken();
  if (!refreshToken) {
    clearStoredAuthSession();
    return "invalid";
  }
  // Another window refreshed while this one waited for the lock: its session is already new.
  if (seenBefore !== null && refreshToken !== seenBefore) return "refreshed";
  const clientType = getAuthClientType();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REFRESH_TIMEOUT_MS);
  let status: number;
  let body: any = null;
  try {
    const response = await fetch(`${getApiBaseUrl()}/api/auth/refresh`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      credentials: "include",
      body: JSON.stringify({ clientType, refreshToken }),
      signal: controller.signal,
    });
    status = response.status;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
  } catch {
    return "unavailable";
  } finally {
    clearTimeout(timer);
  }
  if (status >= 200 && status < 300 && body?.success === true) {
    await storeRefreshedSession({ ...body.data, clientType });
    return "refreshed";
  }
  const code = body?.error?.code;
  if (status === 401 || status === 403 || REFUSED_CODES.has(code)) {
    // Another window refreshed in between and stored a new token: that one counts.
    if (getAuthRefreshToken() !== refreshToken) return "refreshed";
    clearStoredAuthSession();
    return "invalid";
  }
  return "unavailable";
}

interface LockManagerLike {
  request(name: string, options: { mode: "exclusive" }, callback: () => Promise<RefreshOutcome>): Promise<RefreshOutcome>;
}

function lockManager(): LockManagerLike | null {
  const locks = typeof navigator !== "undefined" ? (navigator as unknown as { locks?: LockManagerLike }).locks : undefined;
  return locks && typeof locks.request === "function" ? locks : null;
}

async function refreshUnderLock(): Promise<RefreshOutcome> {
  const seenBefore = getAuthRefreshToken();
  const locks = lockManager();
  if (!locks) return refreshOnce(seenBefore);
  let ran = false;
  try {
    return await locks.request(AUTH_REFRESH_LOCK, { mode: "exclusive" }, () => {
      ran = true;
      return refreshOnce(seenBefore);
    });
  } catch (error) {
    // The lock itself failed: refresh without it. A failure inside the refresh is its own outcome.
    if (ran) throw error;
    return refreshOnce(seenBefore);
  }
}

let pending: Promise<RefreshOutcome> | null = null;

export function refreshAuthSessionShared(): Promise<RefreshOutcome> {
  if (!pending) {
    pending = refreshUnderLock()
      .catch((): RefreshOutcome => "unavailable")
      .finally(() => {
        pending = null;
      });
  }
  return pending;
}
