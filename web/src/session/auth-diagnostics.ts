// A build switched for it gets a global object on the main window's pages inside the shell to
// inspect the sign-in state from the web inspector: the stored session and the shell's copy, side by
// side. It only reads (an invalid record stays where it is) and never shows a token, only whether
// there is one.
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { isMirrorAdoptionEnabled } from "./restore";
import {
  AUTH_SESSION_STORAGE_KEY,
  DEV_REFRESH_TOKEN_PREFIX,
  REQUIRED_FIELDS,
  getMirrorGeneration,
  hasPassed,
  isAboutToEnd,
  isSameAuthSession,
  parseAuthSession,
} from "./session-store";

export const AUTH_DIAGNOSTICS_GLOBAL = "__TEROA_AUTH_DIAGNOSTICS__";

export interface SessionRecordFacts {
  present: boolean;
  parses: boolean;
  valid: boolean;
  missingFields: string[];
  developmentSession: boolean;
  clientType: string | null;
  tokenType: string | null;
  expiresAt: string | null;
  refreshTokenExpiresAt: string | null;
  accessTokenAboutToEnd: boolean;
  refreshTokenPassed: boolean;
  savedAt: string | null;
  savedAtMs: number | null;
  userId: string | null;
}

export interface AuthStateReport {
  inShell: boolean;
  mirrorAdoption: boolean;
  mirrorGeneration: number;
  local: SessionRecordFacts;
  mirror: SessionRecordFacts & { readError: string | null };
  sameSession: boolean;
  checkedAt: string;
}

const textOrNull = (value: unknown) => (typeof value === "string" ? value : null);

export function describeSessionRecord(text: string | null, now = Date.now()): SessionRecordFacts {
  let record: Record<string, unknown> | null = null;
  try {
    const value: unknown = text === null ? null : JSON.parse(text);
    record = value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    record = null;
  }
  const field = (name: string) => textOrNull(record?.[name]);
  const user = record?.user as { id?: unknown } | null | undefined;
  return {
    present: text !== null,
    parses: record !== null,
    valid: parseAuthSession(text) !== null,
    missingFields: record ? REQUIRED_FIELDS.filter((name) => typeof record![name] !== "string") : [],
    developmentSession: (field("refreshToken") ?? "").startsWith(DEV_REFRESH_TOKEN_PREFIX),
    clientType: field("clientType"),
    tokenType: field("tokenType"),
    expiresAt: field("expiresAt"),
    refreshTokenExpiresAt: field("refreshTokenExpiresAt"),
    accessTokenAboutToEnd: isAboutToEnd(field("expiresAt"), now),
    refreshTokenPassed: hasPassed(field("refreshTokenExpiresAt"), now),
    savedAt: field("savedAt"),
    savedAtMs: typeof record?.savedAtMs === "number" ? record.savedAtMs : null,
    userId: user?.id === undefined || user?.id === null ? null : String(user.id),
  };
}

export async function inspectAuthState(): Promise<AuthStateReport> {
  let localText: string | null = null;
  try {
    localText = window.localStorage.getItem(AUTH_SESSION_STORAGE_KEY);
  } catch {
    localText = null;
  }
  let mirrorText: string | null = null;
  let readError: string | null = null;
  if (isTauriRuntime()) {
    try {
      const row = (await tauriCommands.readTauriAuthSession()) as { sessionJson?: unknown } | null;
      mirrorText = textOrNull(row?.sessionJson);
    } catch (error) {
      readError = error instanceof Error ? error.message : String(error);
    }
  }
  return {
    inShell: isTauriRuntime(),
    mirrorAdoption: isMirrorAdoptionEnabled(),
    mirrorGeneration: getMirrorGeneration(),
    local: describeSessionRecord(localText),
    mirror: { ...describeSessionRecord(mirrorText), readError },
    sameSession: isSameAuthSession(parseAuthSession(localText), parseAuthSession(mirrorText)),
    checkedAt: new Date().toISOString(),
  };
}

// Only inside the shell; the caller leaves the widget pages out. Gives the function that removes it.
export function installAuthDiagnostics(enabled: boolean): () => void {
  if (!enabled || !isTauriRuntime()) return () => {};
  const target = window as unknown as Record<string, unknown>;
  target[AUTH_DIAGNOSTICS_GLOBAL] = Object.freeze({ inspect: inspectAuthState });
  return () => {
    delete target[AUTH_DIAGNOSTICS_GLOBAL];
  };
}
