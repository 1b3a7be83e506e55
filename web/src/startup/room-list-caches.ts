// Two room lists kept for 30 minutes in the shell's preference table, read only inside the shell
// on Windows, where the first loads may be slower than the page can wait.
import { tauriCommands } from "@/shell/bridge/commands";
import { isWindowsTauriRuntime } from "@/shell/bridge/runtime";

export const ROOM_LIST_CACHE_MAX_AGE_MS = 1_800_000;

interface CacheSpec {
  cacheKey: string;
  kind: string;
  counts: (item: any) => boolean;
}

const PROJECT_ROOMS: CacheSpec = {
  cacheKey: "teroa:windows-project-rooms:v1",
  kind: "windows_project_rooms",
  counts: (item) => typeof item?.id === "string" && typeof item?.name === "string",
};

const CHAT_TYPES = new Set(["DIRECT", "GROUP", "ROOM"]);
const CHAT_ROOMS: CacheSpec = {
  cacheKey: "teroa:windows-chat-rooms:v1",
  kind: "windows_chat_rooms",
  counts: (item) => typeof item?.id === "string" && CHAT_TYPES.has(item?.chatType),
};

async function readCache(spec: CacheSpec): Promise<any[] | null> {
  if (!isWindowsTauriRuntime()) return null;
  try {
    const row = await tauriCommands.readWidgetPref({ cacheKey: spec.cacheKey, kind: spec.kind });
    if (!row || typeof row.valueJson !== "string") return null;
    const value = JSON.parse(row.valueJson);
    if (typeof value?.savedAt !== "number" || Date.now() - value.savedAt > ROOM_LIST_CACHE_MAX_AGE_MS) return null;
    const list = Array.isArray(value.items) ? value.items : Array.isArray(value.rooms) ? value.rooms : null;
    return list ? list.filter(spec.counts) : null;
  } catch {
    return null;
  }
}

async function writeCache(spec: CacheSpec, items: unknown[]): Promise<void> {
  if (!isWindowsTauriRuntime()) return;
  const valueJson = JSON.stringify({ items, savedAt: Date.now() });
  await tauriCommands.storeWidgetPref({ cacheKey: spec.cacheKey, kind: spec.kind, valueJson }).catch(() => {});
}

export const readWindowsProjectRoomsCache = () => readCache(PROJECT_ROOMS);
export const writeWindowsProjectRoomsCache = (items: unknown[]) => writeCache(PROJECT_ROOMS, items);
export const readWindowsChatRoomsCache = () => readCache(CHAT_ROOMS);
export const writeWindowsChatRoomsCache = (items: unknown[]) => writeCache(CHAT_ROOMS, items);
