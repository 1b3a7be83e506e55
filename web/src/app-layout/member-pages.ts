// The title of each member page, by its route.
const titles: [prefix: string, key: string][] = [
  ["/app/project-room-resources", "nav.resources"],
  ["/app/project-room-work", "nav.projectRooms"],
  ["/app/project-rooms", "nav.projectRooms"],
  ["/app/resources", "nav.resources"],
  ["/app/calendar", "nav.calendar"],
  ["/app/settings", "nav.settings"],
  ["/app/agent", "nav.candidates"],
  ["/app/chat", "nav.chat"],
  ["/app/desktop/communication", "nav.chat"],
];

export function memberPageTitleKey(path: string): string {
  const found = titles.find(([prefix]) => path === prefix || path.startsWith(`${prefix}/`));
  return found ? found[1] : "nav.home";
}
