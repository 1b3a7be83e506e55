// The exported routes: one static page each, served by the shell for the route with or without
// a trailing "/". "/app" pages share the member application's frame and icons.
export interface PageRoute {
  path: string;
  dir: string; // folder under pages/ that holds the route's index.html
}

const paths = [
  "/",
  "/login",
  "/auth/callback",
  "/calendar/google/callback",
  "/app",
  "/app/agent",
  "/app/agent-suggestions",
  "/app/calendar",
  "/app/chat",
  "/app/desktop/communication",
  "/app/project-rooms",
  "/app/project-rooms/new",
  "/app/project-room-work",
  "/app/project-room-resources",
  "/app/resources",
  "/app/settings",
  "/desktop-widget",
  "/desktop-widget/onboarding",
  "/_not-found",
  "/_global-error",
] as const;

export const routes: PageRoute[] = paths.map((path) => ({ path, dir: path.slice(1) }));
