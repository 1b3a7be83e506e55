// The frame's services: the pages' shared service client and session store, the page's one active
// project room (shared with the pages and mirrored to the shell and the service), the shell's
// room-list caches and the shell commands the frame needs.
import { stopTauriAuthenticatedSurfaces } from "@/launch/authenticated-surfaces";
import { isDisplayableNotification } from "@/notifications/notification-format";
import { authApi } from "@/service/auth-api";
import { startRead } from "@/service/start-reads";
import { restoreStoredAuthSessionFromTauri } from "@/session/restore";
import { clearStoredAuthSession, getStoredAuthSession } from "@/session/session-store";
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import { isWindowsTauriRuntime } from "@/shell/bridge/runtime";
import {
  getActiveProjectRoomId,
  getActiveProjectRoomLabel,
  restoreActiveProjectRoomFromTauri,
  seedActiveProjectRoomId,
  setActiveProjectRoomId,
} from "@/startup/active-project-room";
import { readWindowsProjectRoomsCache, writeWindowsChatRoomsCache, writeWindowsProjectRoomsCache } from "@/startup/room-list-caches";
import {
  defaultTauriStartupOptimizationConfig,
  readTauriStartupOptimizationConfig,
  type TauriStartupOptimizationConfig,
} from "@/startup/startup-profiles";
import { openChatWidgetFromPage } from "./chat-widget-handoff";
import type { FrameRoom, FrameServices, FrameSession } from "./frame-services";
import { listItems as items, serviceRequest as request } from "./plain-request";
import { navigate } from "@/routing/history";
import { createPageSound, type PageSound } from "@/ui/page-sound";

// Inside the shell on Windows the first answers may be slow: the user and the rooms are waited for
// only the profile's settings time, and the inbox waits a little so the first paint comes first.
export const SHELL_INBOX_DELAY_MS = 700;

export function frameStartLimits(profile: TauriStartupOptimizationConfig): Pick<FrameServices, "startTimeoutMs" | "inboxDelayMs"> {
  const windowsShell = isWindowsTauriRuntime();
  const capped = windowsShell && profile.profile === "windows" && profile.settingsTimeoutMs > 0;
  return { startTimeoutMs: capped ? profile.settingsTimeoutMs : null, inboxDelayMs: windowsShell ? SHELL_INBOX_DELAY_MS : 0 };
}

// A page may play sound only after the user's first input, so the sound is made ready then.
let notificationSound: PageSound | null = null;
let priming = false;

function primeNotificationSound(): void {
  if (priming) return;
  priming = true;
  const events = ["pointerdown", "keydown", "touchstart"] as const;
  const prime = () => {
    for (const name of events) window.removeEventListener(name, prime, true);
    notificationSound ??= createPageSound("/sounds/bubble-pop-soft.mp3");
    notificationSound.load();
  };
  for (const name of events) window.addEventListener(name, prime, true);
}

function playNotificationSound(): void {
  if (!notificationSound) return;
  notificationSound.currentTime = 0;
  notificationSound.play().catch(() => {});
}

function read<T>(path: string, atStart = false): Promise<T> {
  return atStart ? startRead("frame", path, () => request<T>("GET", path)) : request<T>("GET", path);
}

export function defaultFrameServices(): FrameServices {
  primeNotificationSound();
  const inShell = isTauriRuntime();
  const services: FrameServices = {
    getMe: (atStart) => read("/api/me", atStart),
    listProjectRooms: async (atStart) => items<FrameRoom>(await read("/api/project-rooms", atStart)),
    getWidgetContext: (atStart) => read("/api/widget/context", atStart),
    listUnreadNotifications: async (atStart) => items(await read("/api/notifications?page=0&size=20&status=UNREAD", atStart)),
    listPendingInvitations: async () => items(await request("GET", "/api/me/invitations?status=PENDING")),
    markNotificationRead: (id) => request("PATCH", `/api/notifications/${encodeURIComponent(id)}/read`),
    markAllNotificationsRead: () => request("PATCH", "/api/notifications/read-all"),
    archiveNotification: (id) => request("PATCH", `/api/notifications/${encodeURIComponent(id)}/archive`),
    archiveAllNotifications: () => request("PATCH", "/api/notifications/archive-all"),
    acceptInvitation: (id) => request("PATCH", `/api/invitations/${encodeURIComponent(id)}/accept`),
    listChatRooms: async (atStart) => items(await read("/api/chat/rooms", atStart)),
    createProjectRoom: (room) => request("POST", "/api/project-rooms", room),
    uploadContractDocument: (roomId, file, documentType) => {
      const form = new FormData();
      form.set("documentType", documentType);
      form.set("file", file);
      return request("POST", `/api/project-rooms/${encodeURIComponent(roomId)}/contract-documents`, form);
    },
    // The service revokes the refresh token; the session and the shell's copy are cleared either way.
    logout: () => authApi.logout(),
    getAgentJob: (id) => request("GET", `/api/agent-jobs/${encodeURIComponent(id)}`),
    getResource: (id) => request("GET", `/api/resources/${encodeURIComponent(id)}`),
    listChatRoomsForLookup: async () => items(await request("GET", "/api/chat/rooms?size=100")),
    selectChatRoom: () => {},
    openChatWidget: (_chatRoomId, projectRoomId) => openChatWidgetFromPage({ roomId: projectRoomId ?? null, eventType: "handoff:notification" }),

    readStoredSession: () => getStoredAuthSession() as FrameSession | null,
    restoreSessionFromMirror: async () => (await restoreStoredAuthSessionFromTauri()) as FrameSession | null,
    restoreRetries: { count: inShell ? 6 : 0, intervalMs: 250 },
    clearStoredSession: clearStoredAuthSession,

    readRoomListCache: async () => (await readWindowsProjectRoomsCache()) as FrameRoom[] | null,
    writeRoomListCache: (rooms) => void writeWindowsProjectRoomsCache(rooms),
    writeChatRoomCache: (rooms) => void writeWindowsChatRoomsCache(rooms),
    getActiveRoom: () => ({ roomId: getActiveProjectRoomId(), roomLabel: getActiveProjectRoomLabel() }),
    setActiveRoom: setActiveProjectRoomId,
    seedActiveRoom: seedActiveProjectRoomId,
    restoreActiveRoom: restoreActiveProjectRoomFromTauri,
    startAuthenticatedSurfaces: async () => undefined,
    stopAuthenticatedSurfaces: stopTauriAuthenticatedSurfaces,
    setBadgeCount: (count) => (inShell ? tauriCommands.setAppBadgeCount(count) : Promise.resolve()),
    playNotificationSound,

    isDisplayable: isDisplayableNotification,
    inShell,
    ...frameStartLimits(defaultTauriStartupOptimizationConfig()),
    navigate: (address) => navigate(address),
    loadInFull: (address) => window.location.assign(address),
    currentAddress: () => new URL(window.location.href),
  };
  // Until the stored profile is read the default one counts, as on every page.
  if (inShell) readTauriStartupOptimizationConfig().then((profile) => Object.assign(services, frameStartLimits(profile)), () => {});
  return services;
}
