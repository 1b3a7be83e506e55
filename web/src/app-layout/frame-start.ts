// The frame's start: find the session, ask who the user is, show the cached rooms, then the
// service's rooms and the widget context, then the inbox. Only the newest run may act: after every
// wait it asks `isCurrent`.
import {
  isUnauthorized,
  type FrameInvitation,
  type FrameRoom,
  type FrameServices,
  type FrameSession,
} from "./frame-services";
import { launchTauriAuthenticatedSurfaces } from "@/launch/authenticated-surfaces";
import type { FrameNotification } from "./notification-inbox";
import type { FrameUser } from "./user-display";

export type FrameState =
  | { kind: "loading" }
  | { kind: "auth" }
  | { kind: "ready"; user: FrameUser; rooms: FrameRoom[] }
  | { kind: "offline"; user?: FrameUser };

export interface FrameOutput {
  setFrame(state: FrameState): void;
  showRoom(room: { id: string; name: string | null } | null): void;
  setNotifications(items: FrameNotification[]): void;
  setInvitations(items: FrameInvitation[]): void;
  // The service refused the token, or there is no session: the frame treats the user as signed out.
  signedOut(): void;
}

export const MIRROR_RESTORE_LIMIT_MS = 1000;
export const SHELL_LOGIN_RELOAD_MS = 250;

const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

// Null when `promise` doesn't settle (or fails) within `ms`.
export async function raceWithin<T>(promise: Promise<T>, ms: number): Promise<T | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((done) => {
    timer = setTimeout(() => done(null), ms);
  });
  try {
    return await Promise.race([promise.catch(() => null), late]);
  } finally {
    clearTimeout(timer);
  }
}

type Limited<T> = { late: false; value: T } | { late: false; error: unknown } | { late: true; later: Promise<T> };

// Waits for `promise` at most `ms` (forever when null); a late answer stays reachable as `later`.
async function withinLimit<T>(promise: Promise<T>, ms: number | null): Promise<Limited<T>> {
  const settled = promise.then(
    (value) => ({ late: false as const, value }),
    (error: unknown) => ({ late: false as const, error }),
  );
  if (ms === null) return settled;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<Limited<T>>((done) => {
    timer = setTimeout(() => done({ late: true, later: promise }), ms);
  });
  const result = await Promise.race([settled, late]);
  clearTimeout(timer);
  return result;
}

export async function findSession(services: FrameServices, isCurrent: () => boolean): Promise<FrameSession | null> {
  const stored = services.readStoredSession();
  if (stored) return stored;
  let restored = await raceWithin(services.restoreSessionFromMirror(), MIRROR_RESTORE_LIMIT_MS);
  if (!services.inShell) return restored;
  for (let attempt = 0; !restored && attempt < services.restoreRetries.count; attempt += 1) {
    await sleep(services.restoreRetries.intervalMs);
    if (!isCurrent()) return null;
    restored = await raceWithin(services.restoreSessionFromMirror(), MIRROR_RESTORE_LIMIT_MS);
  }
  return restored;
}

// Inside the shell, a missing session sends the window to sign-in at once, and in full if the
// client-side move didn't leave the member pages.
export function goToLoginFromShell(services: FrameServices): void {
  services.navigate("/login");
  setTimeout(() => {
    if (services.currentAddress().pathname.startsWith("/app")) services.loadInFull("/login");
  }, SHELL_LOGIN_RELOAD_MS);
}

// Inside the shell the widget opens once the frame has a signed-in user, and again for another user.
function launchWidgetSurfaces(services: FrameServices): void {
  if (!services.inShell) return;
  launchTauriAuthenticatedSurfaces({ retryPolicy: "cooldown", sessionAlreadyValidated: true }).catch((error: unknown) =>
    console.warn("Failed to launch Tauri authenticated surfaces after shell ready.", error),
  );
}

// `atStart`: the first start of the frame, whose reads the page shares; a restart asks the service.
export async function startFrame(services: FrameServices, isCurrent: () => boolean, out: FrameOutput, atStart = false): Promise<void> {
  const session = await findSession(services, isCurrent);
  if (!isCurrent()) return;
  if (!session) {
    out.setFrame(services.inShell ? { kind: "loading" } : { kind: "auth" });
    out.signedOut();
    return;
  }

  const refused = () => {
    if (!services.inShell) services.clearStoredSession();
    out.setFrame(services.inShell ? { kind: "loading" } : { kind: "auth" });
    out.signedOut();
  };

  // The room the shell remembers becomes the active room while the user is asked for.
  const restoring = raceWithin(services.restoreActiveRoom(), MIRROR_RESTORE_LIMIT_MS);
  let user: FrameUser;
  let rooms: FrameRoom[] = [];
  const me = await withinLimit(services.getMe(atStart), services.startTimeoutMs);
  if (!isCurrent()) return;
  if (me.late) {
    user = session.user ?? {};
    me.later.then(
      (value) => {
        if (!isCurrent()) return;
        const otherUser = value?.id !== user?.id;
        user = value;
        out.setFrame({ kind: "ready", user, rooms });
        if (otherUser) launchWidgetSurfaces(services);
      },
      (error: unknown) => {
        if (isCurrent() && isUnauthorized(error)) refused();
      },
    );
  } else if ("error" in me) {
    if (isUnauthorized(me.error)) refused();
    else out.setFrame({ kind: "offline" });
    return;
  } else {
    user = me.value;
  }

  await restoring;
  if (!isCurrent()) return;
  const cached = await services.readRoomListCache().catch(() => null);
  if (!isCurrent()) return;
  const active = services.getActiveRoom();
  const cachedActive = cached?.find((room) => room.id === active.roomId);
  if (cachedActive) out.showRoom({ id: cachedActive.id, name: cachedActive.name });
  rooms = cached ?? [];
  out.setFrame({ kind: "ready", user, rooms });
  launchWidgetSurfaces(services);

  const applyRooms = (listed: FrameRoom[], context: { selectedRoomId?: string | null } | null) => {
    rooms = listed;
    services.writeRoomListCache(listed);
    const byId = (id: string | null | undefined) => (id ? listed.find((room) => room.id === id) : undefined);
    const selected = byId(context?.selectedRoomId);
    const restored = byId(services.getActiveRoom().roomId);
    const seeded = selected ? null : (restored ?? (services.inShell ? listed[0] : undefined));
    if (selected) {
      services.setActiveRoom(selected.id, selected.name);
      out.showRoom({ id: selected.id, name: selected.name });
    } else if (seeded) {
      // Seeding sends the room to the service's widget context; a room already active (the
      // address's, the shell's, the launch's) was sent when it became so, and only takes its name.
      if (services.getActiveRoom().roomId === seeded.id) services.setActiveRoom(seeded.id, seeded.name);
      else services.seedActiveRoom(seeded.id, seeded.name);
      out.showRoom({ id: seeded.id, name: seeded.name });
    }
    out.setFrame({ kind: "ready", user, rooms });
  };
  const roomsFailed = (error: unknown) => {
    if (isUnauthorized(error)) refused();
    else out.setFrame({ kind: "offline", user });
  };

  const both = Promise.all([services.listProjectRooms(atStart), services.getWidgetContext(atStart).catch(() => null)]);
  const listed = await withinLimit(both, services.startTimeoutMs);
  if (!isCurrent()) return;
  if (listed.late) {
    listed.later.then(
      ([items, context]) => isCurrent() && applyRooms(items, context),
      (error: unknown) => isCurrent() && roomsFailed(error),
    );
  } else if ("error" in listed) {
    roomsFailed(listed.error);
    return;
  } else {
    applyRooms(listed.value[0], listed.value[1]);
  }

  if (services.inboxDelayMs > 0) await sleep(services.inboxDelayMs);
  if (!isCurrent()) return;
  services.listUnreadNotifications(atStart).then(
    (items) => isCurrent() && out.setNotifications(items),
    () => {},
  );
  services.listPendingInvitations().then(
    (items) => isCurrent() && out.setInvitations(items),
    () => {},
  );
  services.listChatRooms(atStart).then(
    (items) => isCurrent() && services.writeChatRoomCache(items),
    () => {},
  );
}

// Rooms, unread notifications and invitations read again together, as on the frame's refresh.
export async function refreshFrame(services: FrameServices, isCurrent: () => boolean, out: FrameOutput, user: FrameUser) {
  const [rooms, notifications, invitations] = await Promise.allSettled([
    services.listProjectRooms(),
    services.listUnreadNotifications(),
    services.listPendingInvitations(),
  ]);
  if (!isCurrent()) return;
  // Refused while shown: the frame turns to "auth", which decides between the mirror and sign-in.
  if (rooms.status === "rejected" && isUnauthorized(rooms.reason)) {
    out.setFrame({ kind: "auth" });
    return;
  }
  if (rooms.status === "fulfilled") {
    services.writeRoomListCache(rooms.value);
    out.setFrame({ kind: "ready", user, rooms: rooms.value });
  }
  if (notifications.status === "fulfilled") out.setNotifications(notifications.value);
  if (invitations.status === "fulfilled") out.setInvitations(invitations.value);
}
