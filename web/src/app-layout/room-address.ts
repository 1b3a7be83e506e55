// The room an address names, and how the address changes when the user switches rooms.
const ROOM_PATH_PREFIX = "/app/project-rooms/";

function roomIdInPath(pathname: string): string | null {
  if (!pathname.startsWith(ROOM_PATH_PREFIX)) return null;
  const segment = pathname.slice(ROOM_PATH_PREFIX.length).split("/")[0];
  // "new" is the creation form, not a room.
  if (!segment || segment === "new") return null;
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// The room by path, else by the query's roomId; null when the address names none.
export function roomIdFromAddress(url: URL): string | null {
  return roomIdInPath(url.pathname) ?? (url.searchParams.get("roomId") || null);
}

// The address to move to after choosing `roomId`, as path, query and fragment; null to stay.
export function addressAfterRoomChoice(url: URL, roomId: string): string | null {
  const path = url.pathname.replace(/\/+$/, "") || "/";
  const query = url.searchParams;
  if (path === "/app/chat") {
    if (query.get("mode") === "direct" || query.get("roomId") === roomId) return null;
    return `/app/chat?mode=room&roomId=${encodeURIComponent(roomId)}`;
  }
  const inPath = roomIdInPath(url.pathname);
  if (inPath !== null) {
    if (inPath === roomId) return null;
    const rest = url.pathname.slice(ROOM_PATH_PREFIX.length).split("/").slice(1).join("/");
    const newPath = `${ROOM_PATH_PREFIX}${encodeURIComponent(roomId)}${rest ? `/${rest}` : ""}`;
    return newPath + url.search + url.hash;
  }
  const given = query.get("roomId");
  if (given !== null && given !== roomId) {
    const next = new URLSearchParams(query);
    next.set("roomId", roomId);
    return `${url.pathname}?${next.toString()}${url.hash}`;
  }
  return null;
}
