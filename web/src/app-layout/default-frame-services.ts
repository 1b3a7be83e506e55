// The frame's services until the pages' shared service client and session modules take their
// place: plain requests with the stored session's token, the page's one active project room (shared
// with the pages and mirrored to the shell and the service), and the shell commands the frame needs.
import { STORAGE_KEYS } from "@/config/storage-keys";
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import {
  getActiveProjectRoomId,
  getActiveProjectRoomLabel,
  restoreActiveProjectRoomFromTauri,
  seedActiveProjectRoomId,
  setActiveProjectRoomId,
} from "@/startup/active-project-room";
import type { FrameRoom, FrameServices } from "./frame-services";
import { notArchived } from "./notification-inbox";
import { listItems as items, serviceRequest as request, storedSession } from "./plain-request";
import { navigate } from "@/routing/history";

// A page may play sound only after the user's first input, so the sound is made ready then.
let notificationSound: HTMLAudioElement | null = null;
let priming = false;

function primeNotificationSound(): void {
  if (priming) return;
  priming = true;
  const events = ["pointerdown", "keydown", "touchstart"] as const;
  const prime = () => {
    for (const name of events) window.removeEventListener(name, prime, true);
    notificationSound ??= new Audio("/sounds/bubble-pop-soft.mp3");
    notificationSound.load();
  };
  for (const name of events) window.addEventListener(name, prime, true);
}

function playNotificationSound(): void {
  if (!notificationSound) return;
  notificationSound.currentTime = 0;
  notificationSound.play().catch(() => {});
}

export function defaultFrameServices(): FrameServices {
  primeNotificationSound();
  const inShell = isTauriRuntime();
  return {
    getMe: () => request("GET", "/api/me"),
    listProjectRooms: async () => items<FrameRoom>(await request("GET", "/api/project-rooms")),
    getWidgetContext: () => request("GET", "/api/widget/context"),
    listUnreadNotifications: async () => items(await request("GET", "/api/notifications?page=0&size=20&status=UNREAD")),
    listPendingInvitations: async () => items(await request("GET", "/api/me/invitations?status=PENDING")),
    markNotificationRead: (id) => request("PATCH", `/api/notifications/${encodeURIComponent(id)}/read`),
    markAllNotificationsRead: () => request("PATCH", "/api/notifications/read-all"),
    archiveNotification: (id) => request("PATCH", `/api/notifications/${encodeURIComponent(id)}/archive`),
    archiveAllNotifications: () => request("PATCH", "/api/notifications/archive-all"),
    acceptInvitation: (id) => request("PATCH", `/api/invitations/${encodeURIComponent(id)}/accept`),
    listChatRooms: async () => items(await request("GET", "/api/chat/rooms")),
    createProjectRoom: (room) => request("POST", "/api/project-rooms", room),
    uploadContractDocument: (roomId, file, documentType) => {
      const form = new FormData();
      form.set("documentType", documentType);
      form.set("file", file);
      return request("POST", `/api/project-rooms/${encodeURIComponent(roomId)}/contract-documents`, form);
    },
    logout: () => request("POST", "/api/auth/logout"),
    getAgentJob: (id) => request("GET", `/api/agent-jobs/${encodeURIComponent(id)}`),
    getResource: (id) => request("GET", `/api/resources/${encodeURIComponent(id)}`),
    listChatRoomsForLookup: async () => items(await request("GET", "/api/chat/rooms?size=100")),
    selectChatRoom: () => {},
    openChatWidget: async () => false,

    readStoredSession: storedSession,
    restoreSessionFromMirror: async () => null,
    restoreRetries: { count: inShell ? 6 : 0, intervalMs: 250 },
    clearStoredSession: () => {
      try {
        window.localStorage.removeItem(STORAGE_KEYS.authSession);
      } catch {
        // Nothing stored to clear.
      }
      window.dispatchEvent(new Event("teroa:auth-session-change"));
    },

    readRoomListCache: () => null,
    writeRoomListCache: () => {},
    writeChatRoomCache: () => {},
    getActiveRoom: () => ({ roomId: getActiveProjectRoomId(), roomLabel: getActiveProjectRoomLabel() }),
    setActiveRoom: setActiveProjectRoomId,
    seedActiveRoom: seedActiveProjectRoomId,
    restoreActiveRoom: restoreActiveProjectRoomFromTauri,
    startAuthenticatedSurfaces: async () => undefined,
    stopAuthenticatedSurfaces: async () => undefined,
    setBadgeCount: (count) => (inShell ? tauriCommands.setAppBadgeCount(count) : Promise.resolve()),
    playNotificationSound,

    isDisplayable: notArchived,
    inShell,
    startTimeoutMs: null,
    inboxDelayMs: 0,
    navigate: (address) => navigate(address),
    loadInFull: (address) => window.location.assign(address),
    currentAddress: () => new URL(window.location.href),
  };
}
