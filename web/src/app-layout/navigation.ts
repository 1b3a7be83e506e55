// The member application's navigation: its items in order, which one is current, and the shown
// room carried into the items that work on one room.
import { projectRoomRoute } from "./project-room-route";

export interface NavItem {
  path: string;
  labelKey: string;
  tourId: string;
}

export const NAV_ITEMS: readonly NavItem[] = [
  { path: "/app/calendar", labelKey: "nav.calendar", tourId: "nav-calendar" },
  { path: "/app/project-rooms", labelKey: "nav.projectRooms", tourId: "nav-project-rooms" },
  { path: "/app/resources", labelKey: "nav.resources", tourId: "nav-resources" },
  { path: "/app/chat", labelKey: "nav.chat", tourId: "nav-chat" },
  { path: "/app/agent", labelKey: "nav.candidates", tourId: "nav-agent" },
  { path: "/app/settings", labelKey: "nav.settings", tourId: "nav-settings" },
];

function withoutTrailingSlash(path: string): string {
  return path.length > 1 ? path.replace(/\/+$/, "") : path;
}

export function isNavItemCurrent(itemPath: string, currentPath: string): boolean {
  const path = withoutTrailingSlash(currentPath);
  if (itemPath === "/app/project-rooms") return path.startsWith(itemPath);
  return path === itemPath || path.startsWith(`${itemPath}/`);
}

export function navItemHref(item: NavItem, roomId: string | null, inShell: boolean): string {
  if (!roomId) return item.path;
  const id = encodeURIComponent(roomId);
  switch (item.path) {
    case "/app/project-rooms":
      return projectRoomRoute(roomId, "work", inShell);
    case "/app/agent":
    case "/app/calendar":
      return `${item.path}?roomId=${id}`;
    case "/app/chat":
      return `${item.path}?roomId=${id}&mode=room`;
    default:
      return item.path;
  }
}
