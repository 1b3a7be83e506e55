// The session at page start inside the shell: drop one whose refresh token has passed, copy the
// live one to the shell's mirror again, and only where the build asks for it adopt the mirror's.
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import {
  AUTH_SESSION_CHANGE_EVENT,
  AUTH_SESSION_STORAGE_KEY,
  clearStoredAuthSession,
  getMirrorGeneration,
  getStoredAuthSession,
  hasPassed,
  isAboutToEnd,
  parseAuthSession,
  savedTimeOf,
  writeAuthSessionMirror,
  type AuthSession,
} from "./session-store";

const ADOPTION_SETTINGS = [
  "NEXT_PUBLIC_TEROA_TAURI_AUTH_MIRROR_RESTORE",
  "NEXT_PUBLIC_TEROA_TAURI_RUNTIME_SMOKE",
  "NEXT_PUBLIC_TEROA_TAURI_REAL_OAUTH_QA",
] as const;

export function isMirrorAdoptionEnabled(): boolean {
  return ADOPTION_SETTINGS.some((name) => import.meta.env[name] === "true");
}

function hasLocalStorage(): boolean {
  try {
    return typeof window !== "undefined" && Boolean(window.localStorage);
  } catch {
    return false;
  }
}

let sharedRead: Promise<string | null> | null = null;

// One read in flight per page; a read that started before a later write or clear yields nothing.
function readMirrorText(): Promise<string | null> {
  if (!sharedRead) {
    const generation = getMirrorGeneration();
    sharedRead = tauriCommands
      .readTauriAuthSession()
      .then((row: { sessionJson?: unknown } | null) => {
        if (getMirrorGeneration() !== generation) return null;
        return typeof row?.sessionJson === "string" ? row.sessionJson : null;
      })
      .finally(() => {
        sharedRead = null;
      });
  }
  return sharedRead;
}

async function adoptFromMirror(local: AuthSession | null): Promise<AuthSession | null> {
  const text = await readMirrorText();
  if (text === null) return local;
  const mirrored = parseAuthSession(text);
  if (!mirrored || hasPassed(mirrored.refreshTokenExpiresAt)) {
    await tauriCommands.clearTauriAuthSession().catch(() => {});
    if (!local) clearStoredAuthSession();
    return local;
  }
  const mirrorWins =
    !local ||
    hasPassed(local.refreshTokenExpiresAt) ||
    isAboutToEnd(local.expiresAt) ||
    savedTimeOf(mirrored) > savedTimeOf(local);
  if (!mirrorWins) return local;
  const before = window.localStorage.getItem(AUTH_SESSION_STORAGE_KEY);
  window.localStorage.setItem(AUTH_SESSION_STORAGE_KEY, text);
  if (before !== text) window.dispatchEvent(new Event(AUTH_SESSION_CHANGE_EVENT));
  return mirrored;
}

export async function restoreStoredAuthSessionFromTauri(): Promise<AuthSession | null> {
  if (!hasLocalStorage() || !isTauriRuntime()) return getStoredAuthSession();
  let local = getStoredAuthSession();
  if (local && hasPassed(local.refreshTokenExpiresAt)) {
    clearStoredAuthSession();
    local = null;
  }
  if (local) await writeAuthSessionMirror(local);
  if (!isMirrorAdoptionEnabled()) return local;
  try {
    return await adoptFromMirror(local);
  } catch {
    return local;
  }
}

function within<T>(promise: Promise<T>, ms: number): Promise<T | null> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), ms);
    promise.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      () => {
        clearTimeout(timer);
        resolve(null);
      },
    );
  });
}

export const RESTORE_TIME_LIMIT_MS = 1000;

// The stored session, else the restored one raced against the time limit (no answer is none).
export async function lookUpSession(limitMs = RESTORE_TIME_LIMIT_MS): Promise<AuthSession | null> {
  return getStoredAuthSession() ?? (await within(restoreStoredAuthSessionFromTauri(), limitMs));
}

// At page start the shell may not have handed the session over yet: a few more looks, 250 ms apart.
export async function lookUpSessionWithRetries(options: { raceMs?: number } = {}): Promise<AuthSession | null> {
  const once = async () => {
    const stored = getStoredAuthSession();
    if (stored) return stored;
    const restoring = restoreStoredAuthSessionFromTauri();
    return options.raceMs === undefined ? restoring.catch(() => null) : within(restoring, options.raceMs);
  };
  let found = await once();
  for (let n = 0; !found && isTauriRuntime() && n < 6; n += 1) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    found = await once();
  }
  return found;
}
