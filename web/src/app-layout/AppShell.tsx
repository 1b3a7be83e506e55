// The frame of the member pages: navigation, the shown project room and its switcher, the bell
// with the inbox and invitations, the profile menu, and what happens when the session is lost.
import type { ComponentChildren } from "preact";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { PRODUCT_NAME } from "@/product";
import { usePageAddress } from "@/routing/use-page-address";
import { useI18n } from "@/i18n/i18n-provider";
import { listenAuthSessionChanges } from "@/session/session-store";
import { upsertNotification } from "@/realtime/notification-intake";
import { DATA_CHANGED_EVENT, USER_UPDATED_EVENT, notifyDataChanged, readUserUpdatedDetail, type DataChangedDetail } from "@/shell/bridge/page-events";
import { defaultFrameServices } from "./default-frame-services";
import { goToLoginFromShell, refreshFrame, startFrame, type FrameOutput, type FrameState } from "./frame-start";
import type { FrameInvitation, FrameRoom, FrameServices } from "./frame-services";
import { NAV_ITEMS, isNavItemCurrent, navItemHref } from "./navigation";
import { NotificationPanel } from "./NotificationPanel";
import { notificationTarget } from "./notification-target";
import { allMarkedRead, bellCount, inboxItems, markedRead, shouldPlaySound, type FrameNotification } from "./notification-inbox";
import { ProfileMenu } from "./ProfileMenu";
import { projectRoomRoute } from "./project-room-route";
import { addressAfterRoomChoice, roomIdFromAddress } from "./room-address";
import { createRoomWithDocuments, type NewRoomForm } from "./room-create";
import { RoomSwitcher, type SwitcherMode } from "./RoomSwitcher";
import { useDismiss } from "./use-dismiss";
import { CallBar } from "./CallBar";
import { IncomingCallCard, useFrameCalls } from "./IncomingCallCard";
import { FrameToasts, openToast } from "./FrameToasts";
import { FirstRunController } from "@/onboarding/FirstRunController";
import { useNotificationPush } from "./use-notification-push";
import { useRoomContextListener } from "./use-room-context-listener";
import { userInitials, type FrameUser } from "./user-display";
import "./app-shell.css";

export const OPEN_ROOM_SWITCHER_EVENT = "teroa:open-project-room-switcher";
export const OPEN_ROOM_CREATE_EVENT = "teroa:open-project-room-create";
const FRAME_SOURCE = "app-shell";
const FOCUS_REFRESH_MS = 20000;
const BROWSER_LOGIN_RELOAD_MS = 500;
const SURFACE_ATTRIBUTE = "data-teroa-surface";
const SURFACE_VALUE = "hybrid-app";

const NO_ROOMS: FrameRoom[] = [];

type Menu = "notifications" | "profile" | null;
interface ShownRoom {
  id: string;
  name: string | null;
}

function frameUser(frame: FrameState): FrameUser | null {
  return frame.kind === "ready" ? frame.user : frame.kind === "offline" ? (frame.user ?? null) : null;
}

export function AppShell({ services: given, children }: { services?: FrameServices; children?: ComponentChildren }) {
  const services = useMemo(() => given ?? defaultFrameServices(), [given]);
  const { t } = useI18n();
  const [frame, setFrame] = useState<FrameState>({ kind: "loading" });
  const [shownRoom, setShownRoom] = useState<ShownRoom | null>(null);
  const [notifications, setNotifications] = useState<FrameNotification[]>([]);
  const [invitations, setInvitations] = useState<FrameInvitation[]>([]);
  const [menu, setMenu] = useState<Menu>(null);
  const [switcher, setSwitcher] = useState<SwitcherMode | null>(null);
  const [reloads, setReloads] = useState(0);
  const [accepting, setAccepting] = useState<string | null>(null);
  const runRef = useRef(0);
  const mounted = useRef(true);
  const lastRefresh = useRef(Date.now());
  const frameRef = useRef(frame);
  frameRef.current = frame;
  // The frame stays while the pages move under it: what it takes from the address follows them.
  const address = usePageAddress();
  const addressKey = `${address.path}${address.search}`;

  const output = useCallback(
    (run: number): FrameOutput => {
      const current = () => mounted.current && runRef.current === run;
      return {
        setFrame: (state) => current() && setFrame(state),
        showRoom: (room) => current() && setShownRoom(room),
        setNotifications: (items) => {
          if (!current()) return;
          setNotifications(items);
          setInboxLoaded(true);
        },
        setInvitations: (items) => current() && setInvitations(items),
        signedOut: () => {
          if (!current()) return;
          if (services.inShell) goToLoginFromShell(services);
        },
      };
    },
    [services],
  );

  // Start at mount, on every session change and when the reload counter grows.
  useEffect(() => {
    mounted.current = true;
    const run = ++runRef.current;
    startFrame(services, () => mounted.current && runRef.current === run, output(run), run === 1).catch(() => {});
  }, [services, reloads, output]);

  // Another window's sign-out or refused refresh reaches this one as a storage event.
  useEffect(() => {
    const stopListening = listenAuthSessionChanges(() => setReloads((count) => count + 1));
    return () => {
      mounted.current = false;
      stopListening();
    };
  }, []);

  // Signed out while shown: inside the shell one more restore from the mirror, else sign-in.
  useEffect(() => {
    if (frame.kind !== "auth") return undefined;
    if (services.inShell) {
      let cancelled = false;
      services
        .restoreSessionFromMirror()
        .catch(() => null)
        .then((session) => {
          if (cancelled) return;
          if (session) {
            setFrame({ kind: "loading" });
            setReloads((count) => count + 1);
            return;
          }
          services.stopAuthenticatedSurfaces().catch((error: unknown) => console.warn("[Teroa] stopping the widgets failed", error));
          services.navigate("/login");
        });
      return () => {
        cancelled = true;
      };
    }
    services.navigate("/login");
    const timer = setTimeout(() => {
      if (services.currentAddress().pathname !== "/login") services.loadInFull("/login");
    }, BROWSER_LOGIN_RELOAD_MS);
    return () => clearTimeout(timer);
  }, [frame.kind, services]);

  const user = frameUser(frame);
  const rooms = frame.kind === "ready" ? frame.rooms : NO_ROOMS;

  // Ready inside the shell: the widget windows, and the surface mark on the document.
  const readyWithUser = frame.kind === "ready" && Boolean(frame.user);
  useEffect(() => {
    if (!readyWithUser || !services.inShell) return;
    services.startAuthenticatedSurfaces().catch((error: unknown) => console.warn("[Teroa] starting the widgets failed", error));
  }, [readyWithUser, services]);
  useEffect(() => {
    if (!services.inShell) return undefined;
    const marked = [document.documentElement, document.body];
    for (const element of marked) element.setAttribute(SURFACE_ATTRIBUTE, SURFACE_VALUE);
    return () => {
      for (const element of marked)
        if (element.getAttribute(SURFACE_ATTRIBUTE) === SURFACE_VALUE) element.removeAttribute(SURFACE_ATTRIBUTE);
    };
  }, [services]);

  // The room named by the address wins and becomes the active room; else the active room.
  useEffect(() => {
    const byAddress = roomIdFromAddress(services.currentAddress());
    if (byAddress) {
      const listed = rooms.find((room) => room.id === byAddress);
      const name = listed?.name ?? null;
      setShownRoom({ id: byAddress, name });
      const active = services.getActiveRoom();
      if (active.roomId !== byAddress || (name && active.roomLabel !== name)) services.setActiveRoom(byAddress, name);
      return;
    }
    const active = services.getActiveRoom();
    if (active.roomId) {
      const listed = rooms.find((room) => room.id === active.roomId);
      setShownRoom({ id: active.roomId, name: listed?.name ?? active.roomLabel });
      if (frame.kind === "ready" && listed && listed.name !== active.roomLabel) services.setActiveRoom(listed.id, listed.name);
    }
  }, [rooms, frame.kind, services, addressKey]);

  useEffect(() => {
    const onActive = (event: Event) => {
      const detail = (event as CustomEvent<{ roomId?: string | null; roomLabel?: string | null } | null>).detail;
      if (detail?.roomId) setShownRoom({ id: detail.roomId, name: detail.roomLabel ?? null });
    };
    window.addEventListener("teroa:active-project-room-change", onActive);
    return () => window.removeEventListener("teroa:active-project-room-change", onActive);
  }, []);

  // Refreshes on changes others announce, and on focus after a while.
  useEffect(() => {
    const refresh = () => {
      const current = frameRef.current;
      if (current.kind !== "ready") return;
      lastRefresh.current = Date.now();
      const run = runRef.current;
      refreshFrame(services, () => mounted.current && runRef.current === run, output(run), current.user).catch(() => {});
    };
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<DataChangedDetail | null>).detail;
      if (!detail || detail.source === FRAME_SOURCE) return;
      if (detail.domain === "project-room" || detail.domain === "notification") refresh();
    };
    const onFocus = () => {
      if (document.visibilityState === "hidden" || Date.now() - lastRefresh.current < FOCUS_REFRESH_MS) return;
      refresh();
    };
    const onUser = (event: Event) => {
      const updated = readUserUpdatedDetail(event) as FrameUser | null;
      if (!updated) return;
      setFrame((current) =>
        current.kind === "ready" || current.kind === "offline" ? { ...current, user: { ...(current.user ?? {}), ...updated } } : current,
      );
    };
    window.addEventListener(DATA_CHANGED_EVENT, onChange);
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    window.addEventListener(USER_UPDATED_EVENT, onUser);
    return () => {
      window.removeEventListener(DATA_CHANGED_EVENT, onChange);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
      window.removeEventListener(USER_UPDATED_EVENT, onUser);
    };
  }, [services, output]);

  useEffect(() => {
    const openList = () => setSwitcher("list");
    const openCreate = () => setSwitcher("create");
    window.addEventListener(OPEN_ROOM_SWITCHER_EVENT, openList);
    window.addEventListener(OPEN_ROOM_CREATE_EVENT, openCreate);
    return () => {
      window.removeEventListener(OPEN_ROOM_SWITCHER_EVENT, openList);
      window.removeEventListener(OPEN_ROOM_CREATE_EVENT, openCreate);
    };
  }, []);

  const frameCalls = useFrameCalls({
    inShell: services.inShell,
    currentUserId: frame.kind === "ready" ? (frame.user?.id ?? null) : null,
    markRead: services.markNotificationRead,
    navigate: services.navigate,
  });
  const push = useNotificationPush({
    enabled: frame.kind === "ready",
    inShell: services.inShell,
    translate: t,
    onNotification: (item) => setNotifications((items) => upsertNotification(items, item)),
    playSound: services.playNotificationSound,
    markRead: services.markNotificationRead,
    onCallEffect: (effect) => void frameCalls.calls.handle(effect),
    subscribe: services.subscribeNotifications,
  });
  useRoomContextListener({ inShell: services.inShell, rooms: frame.kind === "ready" ? frame.rooms : NO_ROOMS, show: setShownRoom });

  const inbox = inboxItems(notifications, services.isDisplayable);
  const unread = inbox.filter((item) => item.status === "UNREAD").length;
  const bell = bellCount(unread, invitations.length);

  // The badge follows the unread count; a rise after the first count plays the sound.
  const previousUnread = useRef<number | null>(null);
  const [inboxLoaded, setInboxLoaded] = useState(false);
  useEffect(() => {
    if (frame.kind !== "ready" || !inboxLoaded) return;
    if (previousUnread.current === unread) return;
    // The push's own chime: a pushed unread notification also raises the count, and rings once.
    if (shouldPlaySound(previousUnread.current, unread)) push.chime();
    previousUnread.current = unread;
    if (services.inShell) services.setBadgeCount(unread).catch(() => {});
  }, [unread, frame.kind, inboxLoaded, services, push.chime]);

  const closeMenu = useCallback(() => setMenu(null), []);
  const bellButton = useRef<HTMLButtonElement>(null);
  const profileButton = useRef<HTMLButtonElement>(null);
  const notificationsBox = useRef<HTMLDivElement>(null);
  const profileBox = useRef<HTMLDivElement>(null);
  useDismiss(menu === "notifications", closeMenu, notificationsBox, bellButton);
  useDismiss(menu === "profile", closeMenu, profileBox, profileButton);

  const announceNotifications = () => notifyDataChanged("notification", { source: FRAME_SOURCE });
  const nowText = () => new Date().toISOString();
  const markRead = (id: string) => {
    setNotifications((items) => markedRead(items, id, nowText()));
    services.markNotificationRead(id).then(announceNotifications, () => {});
  };
  const markAllRead = () => {
    setNotifications((items) => allMarkedRead(items, nowText()));
    services.markAllNotificationsRead().then(announceNotifications, () => {});
  };
  const archive = (id: string) => {
    setNotifications((items) => items.filter((item) => item.id !== id));
    services.archiveNotification(id).then(announceNotifications, () => {});
  };
  const archiveAll = () => {
    setNotifications((items) => items.map((item) => ({ ...item, status: "ARCHIVED" })));
    services.archiveAllNotifications().then(announceNotifications, () => {});
  };
  const openItem = async (item: FrameNotification) => {
    if (item.status === "UNREAD") markRead(item.id);
    const target = await notificationTarget(services, item);
    // An invitation is answered in this same panel.
    if (target.kind === "panel") {
      setMenu("notifications");
      return;
    }
    setMenu(null);
    const isChat = item.sourceType === "MESSAGE" || item.sourceType === "CHAT_INVITE";
    if (isChat && services.inShell && target.chatRoomId) {
      const opened = await services.openChatWidget(target.chatRoomId, target.projectRoomId).catch(() => false);
      if (opened) return;
    }
    services.navigate(target.address);
  };

  const acceptInvitation = async (invitation: FrameInvitation) => {
    if (accepting) return;
    setAccepting(invitation.id);
    try {
      await services.acceptInvitation(invitation.id);
    } catch {
      setAccepting(null);
      return;
    }
    setInvitations((items) => items.filter((item) => item.id !== invitation.id));
    let listed: FrameRoom[] = rooms;
    try {
      listed = await services.listProjectRooms();
      services.writeRoomListCache(listed);
      if (user) setFrame({ kind: "ready", user, rooms: listed });
    } catch {
      // The old list stays.
    }
    const room = listed.find((item) => item.id === invitation.roomId);
    if (room) {
      services.setActiveRoom(room.id, room.name);
      setShownRoom({ id: room.id, name: room.name });
    }
    notifyDataChanged("project-room", { source: FRAME_SOURCE });
    setAccepting(null);
    setMenu(null);
    if (invitation.roomId) services.navigate(projectRoomRoute(invitation.roomId, "work", services.inShell));
  };

  const chooseRoom = (room: FrameRoom) => {
    services.setActiveRoom(room.id, room.name);
    setShownRoom({ id: room.id, name: room.name });
    setSwitcher(null);
    const next = addressAfterRoomChoice(services.currentAddress(), room.id);
    if (next) services.navigate(next);
  };

  const createRoom = async (form: NewRoomForm): Promise<boolean> => {
    const result = await createRoomWithDocuments(services, form);
    if (!result.ok) return false;
    const room = result.room;
    if (user) setFrame({ kind: "ready", user, rooms: [room, ...rooms.filter((item) => item.id !== room.id)] });
    services.setActiveRoom(room.id, room.name);
    setShownRoom({ id: room.id, name: room.name });
    notifyDataChanged("project-room", { source: FRAME_SOURCE });
    setSwitcher(null);
    services.navigate(projectRoomRoute(room.id, "work", services.inShell));
    return true;
  };

  const signOut = async () => {
    setMenu(null);
    await services.logout().catch(() => {});
    services.clearStoredSession();
    await services.stopAuthenticatedSurfaces().catch((error: unknown) => console.warn("[Teroa] stopping the widgets failed", error));
    services.navigate("/login");
  };

  if (frame.kind === "loading" || frame.kind === "auth") {
    return (
      <p class="status-line" role="status">
        {t(frame.kind === "loading" ? "common.loading" : "layout.gate.redirecting")}
      </p>
    );
  }

  const path = services.currentAddress().pathname;
  const shown = shownRoom ? (rooms.find((room) => room.id === shownRoom.id) ?? { ...shownRoom, status: null }) : null;
  const displayName = user?.name || PRODUCT_NAME;

  return (
    <div class="app-shell">
      <aside class="app-sidebar">
        <a class="app-brand" href="/app">
          {PRODUCT_NAME}
        </a>
        <nav aria-label={t("nav.main")}>
          <h2 class="app-sidebar-section">{t("layout.sidebar.personal")}</h2>
          <ul class="list">
            {NAV_ITEMS.map((item) => {
              const current = isNavItemCurrent(item.path, path);
              return (
                <li key={item.path}>
                  <a
                    class={current ? "app-nav-item is-current" : "app-nav-item"}
                    href={navItemHref(item, shownRoom?.id ?? null, services.inShell)}
                    aria-current={current ? "page" : undefined}
                    data-tour={item.tourId}
                  >
                    {t(item.labelKey)}
                  </a>
                </li>
              );
            })}
          </ul>
        </nav>
      </aside>
      <div class="app-body">
        <header class="app-topbar">
          <button type="button" class="app-room" onClick={() => setSwitcher("list")} aria-haspopup="dialog">
            <span class="app-room-name">{shown?.name ?? t("layout.project.selectRoom")}</span>
            <span class="app-room-status">
              {shown
                ? t(shown.status === "ACTIVE" ? "layout.project.inProgress" : "layout.project.waiting")
                : t("layout.project.notSelected")}
            </span>
          </button>
          <div class="app-topbar-tools">
            {frame.kind === "offline" && <span class="app-server-waiting">{t("layout.user.serverWaiting")}</span>}
            <div class="app-menu">
              <button
                ref={bellButton}
                type="button"
                class="button is-quiet app-bell"
                aria-expanded={menu === "notifications"}
                aria-label={t("layout.notifications.open", { count: bell })}
                onClick={() => setMenu(menu === "notifications" ? null : "notifications")}
              >
                <BellIcon />
                {bell > 0 && (
                  <span class="app-bell-count" aria-hidden="true">
                    {bell}
                  </span>
                )}
              </button>
              {menu === "notifications" && (
                <div ref={notificationsBox} class="app-menu-popup">
                  <NotificationPanel
                    items={inbox}
                    invitations={invitations}
                    accepting={accepting}
                    onMarkRead={markRead}
                    onMarkAllRead={markAllRead}
                    onArchive={archive}
                    onArchiveAll={archiveAll}
                    onOpen={(item) => void openItem(item)}
                    onAccept={acceptInvitation}
                  />
                </div>
              )}
            </div>
            <div class="app-menu">
              <button
                ref={profileButton}
                type="button"
                class="app-profile"
                aria-expanded={menu === "profile"}
                aria-label={t("layout.profile.open")}
                onClick={() => setMenu(menu === "profile" ? null : "profile")}
              >
                <span class="app-avatar" aria-hidden="true">
                  {user?.name ? userInitials(user.name) : PRODUCT_NAME.charAt(0)}
                </span>
                <span class="app-profile-name">{displayName}</span>
              </button>
              {menu === "profile" && (
                <div ref={profileBox} class="app-menu-popup">
                  <ProfileMenu user={user} onSignOut={signOut} />
                </div>
              )}
            </div>
          </div>
        </header>
        {frame.kind === "offline" && (
          <div class="notice is-warning app-offline" role="alert">
            <span>
              <strong>{t("layout.offline.title")}</strong> {t("layout.offline.body")}
            </span>
            <button type="button" class="button" onClick={() => setReloads((count) => count + 1)}>
              {t("common.retry")}
            </button>
          </div>
        )}
        <CallBar />
        <IncomingCallCard {...frameCalls} />
        <main class="app-main">{children}</main>
      </div>
      <FrameToasts
        toasts={push.toasts}
        onDismiss={push.dismiss}
        onOpen={(toast) => void openToast(services, toast, { dismiss: push.dismiss, openPanel: () => setMenu("notifications"), navigate: services.navigate })}
      />
      {user?.id && <FirstRunController userId={user.id} />}
      {switcher && (
        <RoomSwitcher
          mode={switcher}
          rooms={rooms}
          shownRoomId={shownRoom?.id ?? null}
          onMode={setSwitcher}
          onChoose={chooseRoom}
          onCreate={createRoom}
          onClose={() => setSwitcher(null)}
        />
      )}
    </div>
  );
}

function BellIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path
        fill="currentColor"
        d="M12 22a2.5 2.5 0 0 0 2.45-2h-4.9A2.5 2.5 0 0 0 12 22Zm7-6V11a7 7 0 0 0-5-6.7V3.5a2 2 0 1 0-4 0v.8A7 7 0 0 0 5 11v5l-2 2v1h18v-1l-2-2Z"
      />
    </svg>
  );
}
