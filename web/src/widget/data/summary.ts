// The widget summary, local first: the shell keeps the service's last answer per user and room, so
// a bubble shows something at once while the service is slow or away.
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import { t } from "@/i18n/messages";
import { tokenSubject } from "../session";

export type WidgetSummary = Record<string, unknown> & { context: Record<string, unknown>; bubbles: unknown[] };

export function isWidgetSummary(value: unknown): value is WidgetSummary {
  if (!value || typeof value !== "object" || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  const context = record.context;
  return !!context && typeof context === "object" && !Array.isArray(context) && Array.isArray(record.bubbles);
}

// 32-bit FNV-1a over the text's UTF-16 code units, as 8 lower-case hexadecimal digits.
export function fnv1aHex(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, "0");
}

export function widgetSummaryCacheKey(accessToken: string | null | undefined, roomId: string | null): string | null {
  if (!accessToken) return null;
  const ending = roomId ? `room:${roomId}` : "context";
  const subject = tokenSubject(accessToken);
  return subject ? `sub:${subject}:${ending}` : `token:${fnv1aHex(accessToken)}:${ending}`;
}

export interface SummaryReadOptions {
  selectedRoomId?: string | null;
  preferLocalCache?: boolean;
  accessToken?: string | null;
  fetchServerSummary: (roomId: string | null) => Promise<unknown>;
  readLocalSummary?: ((cacheKey: string | null) => Promise<WidgetSummary | null>) | null;
  writeLocalSummary?: (cacheKey: string | null, summary: WidgetSummary) => Promise<void>;
}

export type SummaryReadResult =
  | { status: "ready"; source: "local-cache" | "server-api"; data: WidgetSummary; environment: string; fallbackReason: string | null }
  | { status: "failed"; source: "server-api"; fallbackReason: string; message: string; environment: string };

export async function readLocalSummaryFromShell(cacheKey: string | null): Promise<WidgetSummary | null> {
  if (!cacheKey) return null;
  const row = await tauriCommands.readWidgetSummaryCache({ cacheKey });
  if (!row || typeof row.summaryJson !== "string") return null;
  try {
    const parsed: unknown = JSON.parse(row.summaryJson);
    return isWidgetSummary(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export async function writeLocalSummaryToShell(cacheKey: string | null, summary: WidgetSummary): Promise<void> {
  // The shell refuses a value without an object "context" and an array "bubbles".
  if (!cacheKey) return;
  await tauriCommands.storeWidgetSummaryCache({ cacheKey, summaryJson: JSON.stringify(summary) });
}

export async function readWidgetSummary(options: SummaryReadOptions): Promise<SummaryReadResult> {
  const room = options.selectedRoomId?.trim() || null;
  const cacheKey = widgetSummaryCacheKey(options.accessToken, room);
  const inShell = isTauriRuntime();
  const environment = inShell ? "tauri" : "browser";
  const reader = options.readLocalSummary === undefined ? (inShell ? readLocalSummaryFromShell : null) : options.readLocalSummary;
  const writer = options.writeLocalSummary ?? (inShell ? writeLocalSummaryToShell : async () => {});

  const fromService = async (fallbackReason: string): Promise<SummaryReadResult> => {
    try {
      const fetched = (await options.fetchServerSummary(room)) as WidgetSummary;
      await writer(cacheKey, fetched);
      return { status: "ready", source: "server-api", data: fetched, environment, fallbackReason };
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : t("local.widget.readFailed");
      return { status: "failed", source: "server-api", fallbackReason, message, environment };
    }
  };

  if (options.preferLocalCache === false || !inShell) return fromService("not_tauri_runtime");
  if (!reader) return fromService("local_cache_reader_missing");
  let cached: WidgetSummary | null;
  try {
    cached = await reader(cacheKey);
  } catch {
    return fromService("local_cache_failed");
  }
  if (!cached) return fromService("local_cache_empty");
  return { status: "ready", source: "local-cache", data: cached, environment, fallbackReason: null };
}

export interface PageSummaryReadOptions {
  roomId: string | null;
  accessToken: string | null;
  allowServerFallback: boolean;
  refreshServerOnCacheHit: boolean;
  fetchServerSummary: (roomId: string | null) => Promise<unknown>;
  recordUsage: (eventType: string) => void;
  readLocalSummary?: (cacheKey: string | null) => Promise<WidgetSummary | null>;
  writeLocalSummary?: (cacheKey: string | null, summary: WidgetSummary) => Promise<void>;
}

// The summary read of a data-load run: the cache only inside the shell, refreshed from the
// service in the background on a hit; the service directly when the cache has nothing.
export async function readPageWidgetSummary(options: PageSummaryReadOptions): Promise<WidgetSummary | null> {
  const base = {
    selectedRoomId: options.roomId,
    accessToken: options.accessToken,
    readLocalSummary: options.readLocalSummary,
    writeLocalSummary: options.writeLocalSummary,
  };
  const fromService = () =>
    readWidgetSummary({ ...base, preferLocalCache: false, fetchServerSummary: options.fetchServerSummary });
  if (isTauriRuntime()) {
    const local = await readWidgetSummary({
      ...base,
      fetchServerSummary: async () => {
        throw new Error("local widget summary cache empty");
      },
    });
    if (local.status === "ready") {
      if (options.refreshServerOnCacheHit)
        fromService().then(
          (answer) => {
            if (answer.status === "failed") options.recordUsage(`summary:server-refresh-failed:${answer.fallbackReason || "unknown"}`);
          },
          () => options.recordUsage("summary:server-refresh-error"),
        );
      const cachedRoom = local.data.context?.selectedRoomId ?? null;
      if (!options.roomId || cachedRoom === options.roomId) return local.data;
    }
  }
  if (!options.allowServerFallback) return null;
  const answer = await fromService();
  return answer.status === "ready" ? answer.data : null;
}

export async function readCachedWidgetRoomNames(
  accessToken: string | null,
  roomId: string | null,
  readLocal = readLocalSummaryFromShell,
): Promise<Record<string, string> | null> {
  try {
    const cached = await readLocal(widgetSummaryCacheKey(accessToken, roomId));
    const names = cached?.roomNames;
    if (!names || typeof names !== "object" || Array.isArray(names)) return null;
    const kept = Object.entries(names as Record<string, unknown>).filter(([, name]) => typeof name === "string");
    return Object.fromEntries(kept) as Record<string, string>;
  } catch {
    return null;
  }
}

export async function writeCachedWidgetRoomNames(
  names: Record<string, string>,
  accessToken: string | null,
  roomId: string | null,
  readLocal = readLocalSummaryFromShell,
  writeLocal = writeLocalSummaryToShell,
): Promise<void> {
  try {
    const cacheKey = widgetSummaryCacheKey(accessToken, roomId);
    const cached = await readLocal(cacheKey);
    if (cached) await writeLocal(cacheKey, { ...cached, roomNames: names });
  } catch {
    // the names are only a convenience
  }
}
