// Fake frame services: answers by name, a call log, and an address the frame moves.
import { vi } from "vitest";
import type { FrameServices } from "@/app-layout/frame-services";

export const refused = () => Object.assign(new Error("Unauthorized"), { status: 401 });
export const broken = () => Object.assign(new Error("Server error"), { status: 500 });

export const sampleUser = { id: "u1", name: "Kim Mina", email: "mina@example.com" };
export const sampleRooms = [
  { id: "room-a", name: "Alpha", status: "ACTIVE" },
  { id: "room-b", name: "Beta", status: "PAUSED" },
];

export function fakeFrameServices(overrides: Partial<FrameServices> = {}, address = "http://localhost/app/") {
  const state = { address: new URL(address), active: { roomId: null as string | null, roomLabel: null as string | null } };
  const services: FrameServices = {
    getMe: vi.fn(async () => sampleUser),
    listProjectRooms: vi.fn(async () => sampleRooms),
    getWidgetContext: vi.fn(async () => ({ selectedRoomId: null })),
    listUnreadNotifications: vi.fn(async () => []),
    listPendingInvitations: vi.fn(async () => []),
    markNotificationRead: vi.fn(async () => null),
    markAllNotificationsRead: vi.fn(async () => null),
    archiveNotification: vi.fn(async () => null),
    archiveAllNotifications: vi.fn(async () => null),
    acceptInvitation: vi.fn(async () => null),
    listChatRooms: vi.fn(async () => []),
    createProjectRoom: vi.fn(async (room) => ({ id: "room-new", name: room.name, status: "ACTIVE" })),
    uploadContractDocument: vi.fn(async () => null),
    logout: vi.fn(async () => null),
    getAgentJob: vi.fn(async () => ({ jobType: "GENERATE_WBS" })),
    getResource: vi.fn(async (id: string) => ({ id, roomId: null })),
    listChatRoomsForLookup: vi.fn(async () => []),
    selectChatRoom: vi.fn(),
    openChatWidget: vi.fn(async () => false),
    readStoredSession: vi.fn(() => ({ user: { name: "Stored User" } })),
    restoreSessionFromMirror: vi.fn(async () => null),
    restoreRetries: { count: 0, intervalMs: 250 },
    clearStoredSession: vi.fn(),
    readRoomListCache: vi.fn(async () => null),
    writeRoomListCache: vi.fn(),
    writeChatRoomCache: vi.fn(),
    getActiveRoom: vi.fn(() => state.active),
    setActiveRoom: vi.fn((roomId, roomLabel) => void (state.active = { roomId, roomLabel })),
    seedActiveRoom: vi.fn((roomId, roomLabel) => void (state.active = { roomId, roomLabel })),
    restoreActiveRoom: vi.fn(async () => (state.active.roomId ? state.active : null)),
    startAuthenticatedSurfaces: vi.fn(async () => null),
    stopAuthenticatedSurfaces: vi.fn(async () => null),
    setBadgeCount: vi.fn(async () => null),
    playNotificationSound: vi.fn(),
    isDisplayable: (item) => item.status !== "ARCHIVED",
    inShell: false,
    startTimeoutMs: null,
    inboxDelayMs: 0,
    navigate: vi.fn((next: string) => void (state.address = new URL(next, state.address))),
    loadInFull: vi.fn(),
    currentAddress: () => state.address,
    ...overrides,
  };
  return { services, state };
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}
