// The project room a launch opens the widget for, when the caller does not fix it: the service's
// widget context, then the page's room, then the shell's stored room, then (Windows) the cached
// first room, then the service's first room. Lookups are capped under the "windows" profile; a
// failure or a timeout counts as no answer and the next source is asked. The main window's frame
// chooses from the same sources at the same time: the launch shares its reads, and a room that
// became active while the launch looked (the frame's, or the page's) is the launch's room too, so
// the choice is made and sent once.
import { projectRoomApi, widgetApi } from "@/service/families";
import { startRead } from "@/service/start-reads";
import { tauriCommands } from "@/shell/bridge/commands";
import { getActiveProjectRoomId, restoreActiveProjectRoomFromTauri, seedActiveProjectRoomId } from "@/startup/active-project-room";
import { readWindowsProjectRoomsCache, writeWindowsProjectRoomsCache } from "@/startup/room-list-caches";
import { capLookup, type TauriStartupOptimizationConfig } from "@/startup/startup-profiles";

type Room = { id: string; name?: string | null };

const quietly = (promise: Promise<unknown>) => promise.then(
  () => {},
  () => {},
);

const listOf = (answer: unknown): Room[] => {
  const list = Array.isArray(answer) ? answer : (answer as { items?: unknown } | null)?.items;
  return Array.isArray(list) ? (list as Room[]).filter((room) => typeof room?.id === "string" && room.id) : [];
};

const listRooms = () => startRead("launch", "/api/project-rooms", () => projectRoomApi.list());

export async function chooseLaunchRoom(profile: TauriStartupOptimizationConfig): Promise<string | null> {
  const cap = <T>(lookup: Promise<T>, text: string) => capLookup(profile, lookup, text);

  const readContext = startRead("launch", "/api/widget/context", () => widgetApi.getContext());
  const context = (await cap(readContext, "Tauri widget context lookup timed out").catch(() => null)) as {
    selectedRoomId?: unknown;
  } | null;
  const selected = typeof context?.selectedRoomId === "string" ? context.selectedRoomId.trim() : "";
  if (selected) {
    if (getActiveProjectRoomId() === selected) return selected;
    seedActiveProjectRoomId(selected, null);
    await quietly(cap(tauriCommands.storeActiveProjectRoom({ roomId: selected, roomLabel: null }), "Tauri active room cache write timed out"));
    return selected;
  }

  const active = getActiveProjectRoomId();
  if (active) return active;

  // Setting, seeding and restoring a room send it to the service's widget context themselves: the
  // launch sends it no second time.
  const restored = await restoreActiveProjectRoomFromTauri();
  if (restored) return restored.roomId;

  if (profile.profile === "windows") {
    const cached = listOf(await readWindowsProjectRoomsCache());
    const chosen = getActiveProjectRoomId();
    if (chosen) return chosen;
    const first = cached[0];
    if (first) {
      seedActiveProjectRoomId(first.id, first.name ?? null);
      void quietly(cap(tauriCommands.storeActiveProjectRoom({ roomId: first.id, roomLabel: first.name ?? null }), "Tauri cached first room cache write timed out"));
      void quietly(listRooms().then((answer) => writeWindowsProjectRoomsCache(listOf(answer))));
      return first.id;
    }
  }

  const listed = await cap(listRooms(), "Tauri project room fallback lookup timed out").catch(() => null);
  const rooms = listOf(listed);
  if (listed !== null) await writeWindowsProjectRoomsCache(rooms);
  const chosen = getActiveProjectRoomId();
  if (chosen) return chosen;
  const first = rooms[0];
  if (!first) return null;
  seedActiveProjectRoomId(first.id, first.name ?? null);
  await quietly(cap(tauriCommands.storeActiveProjectRoom({ roomId: first.id, roomLabel: first.name ?? null }), "Tauri first room cache write timed out"));
  return first.id;
}
