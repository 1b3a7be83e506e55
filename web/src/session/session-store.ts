// The signed-in session, one JSON record in the localStorage that every window of the origin shares,
// and its copy in the shell's local store. Every read goes to the storage afresh, so each window
// sees the session another window stored a moment ago.
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime, resolveAuthClientType, type AuthClientType } from "@/shell/bridge/runtime";

export const AUTH_SESSION_STORAGE_KEY = "teroa-auth-session";
export const AUTH_SESSION_CHANGE_EVENT = "teroa:auth-session-change";
export const DEV_REFRESH_TOKEN_PREFIX = "dev-refresh-token:";

export interface AuthSession {
  accessToken: string;
  refreshToken: string;
  expiresAt: string;
  refreshTokenExpiresAt: string;
  tokenType: string;
  clientType: string;
  user?: Record<string, unknown> | null;
  savedAt?: string;
  savedAtMs?: number;
  [extra: string]: unknown;
}

export const REQUIRED_FIELDS = ["accessToken", "refreshToken", "expiresAt", "refreshTokenExpiresAt", "tokenType", "clientType"] as const;

export function parseAuthSession(text: string | null | undefined): AuthSession | null {
  if (typeof text !== "string") return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (!REQUIRED_FIELDS.every((field) => typeof record[field] === "string")) return null;
  if ((record.refreshToken as string).startsWith(DEV_REFRESH_TOKEN_PREFIX)) return null;
  return record as AuthSession;
}

export function isSameAuthSession(a: AuthSession | null, b: AuthSession | null): boolean {
  if (!a || !b) return false;
  return REQUIRED_FIELDS.every((field) => a[field] === b[field]);
}

function storage(): Storage | null {
  try {
    return typeof window !== "undefined" && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

function announceChange(): void {
  window.dispatchEvent(new Event(AUTH_SESSION_CHANGE_EVENT));
}

// This window's own changes arrive as the change event, another window's as a storage event (a
// null key: that window cleared the whole storage).
export function listenAuthSessionChanges(handler: () => void): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key === AUTH_SESSION_STORAGE_KEY) handler();
  };
  window.addEventListener(AUTH_SESSION_CHANGE_EVENT, handler);
  window.addEventListener("storage", onStorage);
  return () => {
    window.removeEventListener(AUTH_SESSION_CHANGE_EVENT, handler);
    window.removeEventListener("storage", onStorage);
  };
}

// Raised by every mirror write and clear and by every removal of the local copy: a mirror read
// that started under an older generation must not bring back what was written or removed since.
let mirrorGeneration = 0;

export function getMirrorGeneration(): number {
  return mirrorGeneration;
}

export function raiseMirrorGeneration(): void {
  mirrorGeneration += 1;
}

async function writeMirror(text: string): Promise<void> {
  if (!isTauriRuntime()) return;
  raiseMirrorGeneration();
  try {
    await tauriCommands.storeTauriAuthSession({ sessionJson: text });
  } catch {
    // The session in localStorage counts; the mirror is a copy.
  }
}

export function writeAuthSessionMirror(session: AuthSession): Promise<void> {
  return writeMirror(JSON.stringify(session));
}

export function clearAuthSessionMirror(): void {
  if (!isTauriRuntime()) return;
  tauriCommands.clearTauriAuthSession().catch(() => {});
}

export function getStoredAuthSession(): AuthSession | null {
  const store = storage();
  if (!store) return null;
  const text = store.getItem(AUTH_SESSION_STORAGE_KEY);
  if (text === null) return null;
  const session = parseAuthSession(text);
  if (session) return session;
  if (isTauriRuntime()) {
    // The mirror keeps its row: only the local copy was bad.
    raiseMirrorGeneration();
    store.removeItem(AUTH_SESSION_STORAGE_KEY);
    announceChange();
  } else {
    clearStoredAuthSession();
  }
  return null;
}

export function getAuthAccessToken(): string | null {
  return getStoredAuthSession()?.accessToken ?? null;
}

export function getAuthRefreshToken(): string | null {
  return getStoredAuthSession()?.refreshToken ?? null;
}

export function getAuthClientType(): AuthClientType | string {
  return getStoredAuthSession()?.clientType ?? resolveAuthClientType();
}

function withSaveTimes(session: AuthSession): AuthSession {
  const now = Date.now();
  return { ...session, savedAt: new Date(now).toISOString(), savedAtMs: now };
}

export function setStoredAuthSession(session: AuthSession): void {
  const store = storage();
  if (!store) return;
  if (isSameAuthSession(getStoredAuthSession(), session)) return;
  const record = withSaveTimes(session);
  const text = JSON.stringify(record);
  store.setItem(AUTH_SESSION_STORAGE_KEY, text);
  void writeMirror(text);
  announceChange();
}

export async function setStoredAuthSessionAndWaitForTauriMirror(session: AuthSession): Promise<AuthSession | null> {
  const store = storage();
  if (!store) return null;
  const before = store.getItem(AUTH_SESSION_STORAGE_KEY);
  const current = getStoredAuthSession();
  const record = isSameAuthSession(current, session)
    ? { ...session, savedAt: current!.savedAt, savedAtMs: current!.savedAtMs }
    : withSaveTimes(session);
  const text = JSON.stringify(record);
  store.setItem(AUTH_SESSION_STORAGE_KEY, text);
  await writeMirror(text);
  if (text !== before) announceChange();
  return record;
}

export function clearStoredAuthSession(): void {
  raiseMirrorGeneration();
  clearAuthSessionMirror();
  const store = storage();
  if (!store) return;
  const had = store.getItem(AUTH_SESSION_STORAGE_KEY) !== null;
  store.removeItem(AUTH_SESSION_STORAGE_KEY);
  if (had) announceChange();
}

// Saved time of a record: savedAtMs, else savedAt read as a date, else 0.
export function savedTimeOf(session: AuthSession): number {
  if (typeof session.savedAtMs === "number" && Number.isFinite(session.savedAtMs)) return session.savedAtMs;
  const parsed = Date.parse(String(session.savedAt ?? ""));
  return Number.isNaN(parsed) ? 0 : parsed;
}

export function hasPassed(dateText: unknown, now = Date.now()): boolean {
  const time = Date.parse(String(dateText ?? ""));
  return !Number.isNaN(time) && time <= now;
}

export function isAboutToEnd(dateText: unknown, now = Date.now()): boolean {
  const time = Date.parse(String(dateText ?? ""));
  return !Number.isNaN(time) && time <= now + 30_000;
}
