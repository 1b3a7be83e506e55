// The pages the main application shows without loading a document: the member pages, the room
// pages in their browser form, and sign-in. Each page's code is fetched on its first visit.
import type { ComponentType } from "preact";
import { OLD_AGENT_PATH, normalPath } from "@/app-layout/mount-page";

export type PageComponent = ComponentType<Record<string, never>>;

export interface ClientRoute {
  matches(path: string): boolean;
  load(): Promise<PageComponent>;
}

const exact = (route: string) => (path: string) => path === route;
const roomPathForm = (tab: string) => (path: string) => new RegExp(`^/app/project-rooms/[^/]+/${tab}$`).test(path);

const dashboard = () => import("@/app-pages/dashboard/WorkspaceDashboard").then((module) => module.WorkspaceDashboard as PageComponent);
const roomWork = () => import("@/app-pages/rooms/RoomWorkPage").then((module) => module.RoomWorkPage as PageComponent);
const roomResources = () =>
  import("@/app-pages/resources/ResourcesPage").then(({ ResourcesPage }) => (() => <ResourcesPage roomScoped />) as PageComponent);

export const CLIENT_ROUTES: ClientRoute[] = [
  { matches: exact("/app"), load: dashboard },
  { matches: exact("/app/agent"), load: () => import("@/app-pages/agent/AgentInboxPage").then((module) => module.AgentInboxPage as PageComponent) },
  { matches: exact("/app/calendar"), load: () => import("@/app-pages/calendar/CalendarPage").then((module) => module.CalendarPage as PageComponent) },
  { matches: exact("/app/chat"), load: () => import("@/app-pages/chat/ChatPage").then((module) => module.ChatPage as PageComponent) },
  { matches: exact("/app/desktop/communication"), load: () => import("./OldCommunicationPage").then((module) => module.OldCommunicationPage) },
  { matches: exact("/app/project-rooms"), load: () => import("@/app-pages/rooms/ProjectRoomsPage").then((module) => module.ProjectRoomsPage as PageComponent) },
  { matches: exact("/app/project-rooms/new"), load: () => import("@/app-pages/rooms/NewRoomPage").then((module) => module.NewRoomPage as PageComponent) },
  { matches: exact("/app/project-room-work"), load: roomWork },
  { matches: roomPathForm("work"), load: roomWork },
  { matches: exact("/app/project-room-resources"), load: roomResources },
  { matches: roomPathForm("resources"), load: roomResources },
  { matches: exact("/app/resources"), load: () => import("@/app-pages/resources/ResourcesPage").then((module) => module.ResourcesPage as PageComponent) },
  { matches: exact("/app/settings"), load: () => import("./settings-page").then((module) => module.SettingsRoutePage) },
  { matches: exact("/login"), load: () => import("./LoginPage").then((module) => module.LoginPage) },
];

// A route's own file ("/app/calendar/index.html") is the route.
export function clientRouteFor(path: string): ClientRoute | null {
  const normal = normalPath(path.replace(/\/index\.html$/, "/"));
  return CLIENT_ROUTES.find((route) => route.matches(normal)) ?? null;
}

// The address this document shows for `address`: the old inbox address becomes the inbox; an
// address of no client route is left to a document load.
export function resolveClientAddress(address: URL): URL | null {
  if (normalPath(address.pathname) === OLD_AGENT_PATH) {
    const moved = new URL(address.href);
    moved.pathname = "/app/agent";
    return moved;
  }
  return clientRouteFor(address.pathname) ? address : null;
}
