// What the frame needs from the service, the stored session and the shell, as one record of
// functions: the page code passes the real ones, tests pass fakes.
import type { FrameNotification, DisplayablePredicate } from "./notification-inbox";
import type { NotificationLookups } from "./notification-target";
import type { FrameUser } from "./user-display";

export interface FrameRoom {
  id: string;
  name: string;
  status?: string | null;
}

export interface FrameInvitation {
  id: string;
  roomId?: string | null;
  roomName?: string | null;
  inviterName?: string | null;
}

export interface FrameSession {
  user?: FrameUser | null;
}

export interface ActiveRoom {
  roomId: string | null;
  roomLabel: string | null;
}

export interface NewRoomRequest {
  name: string;
  clientName: string | null;
  paymentStatus: "NOT_RECORDED";
}

export type ContractDocumentType = "REQUIREMENT" | "CONTRACT";

// `atStart`: the frame's start, whose answers the document's first page takes instead of asking
// again (and the other way round).
export interface FrameServices extends NotificationLookups {
  getMe(atStart?: boolean): Promise<FrameUser>;
  listProjectRooms(atStart?: boolean): Promise<FrameRoom[]>;
  getWidgetContext(atStart?: boolean): Promise<{ selectedRoomId?: string | null } | null>;
  listUnreadNotifications(atStart?: boolean): Promise<FrameNotification[]>;
  listPendingInvitations(): Promise<FrameInvitation[]>;
  markNotificationRead(id: string): Promise<unknown>;
  markAllNotificationsRead(): Promise<unknown>;
  archiveNotification(id: string): Promise<unknown>;
  archiveAllNotifications(): Promise<unknown>;
  acceptInvitation(id: string): Promise<unknown>;
  listChatRooms(atStart?: boolean): Promise<unknown[]>;
  createProjectRoom(request: NewRoomRequest): Promise<FrameRoom>;
  uploadContractDocument(roomId: string, file: File, documentType: ContractDocumentType): Promise<unknown>;
  logout(): Promise<unknown>;

  readStoredSession(): FrameSession | null;
  // One try at the shell's mirror of the session; null when there is none.
  restoreSessionFromMirror(): Promise<FrameSession | null>;
  // Further tries inside the shell after the first restore failed, if any.
  restoreRetries: { count: number; intervalMs: number };
  clearStoredSession(): void;

  readRoomListCache(): Promise<FrameRoom[] | null>;
  writeRoomListCache(rooms: FrameRoom[]): void;
  writeChatRoomCache(rooms: unknown[]): void;
  getActiveRoom(): ActiveRoom;
  setActiveRoom(roomId: string, roomLabel: string | null): void;
  seedActiveRoom(roomId: string, roomLabel: string | null): void;
  // The room the shell remembers from the last session, made the active room; null when none.
  restoreActiveRoom(): Promise<ActiveRoom | null>;
  startAuthenticatedSurfaces(): Promise<unknown>;
  stopAuthenticatedSurfaces(): Promise<unknown>;
  setBadgeCount(count: number): Promise<unknown>;
  // Inside the shell a chat notification opens the chat widget instead (for the chat's project room
  // when it has one); false when that failed.
  openChatWidget(chatRoomId: string, projectRoomId?: string): Promise<boolean>;
  playNotificationSound(): void;
  // The realtime channel's notifications; by default the page's shared client.
  subscribeNotifications?(handler: (payload: unknown) => void): () => void;

  isDisplayable: DisplayablePredicate;
  inShell: boolean;
  // Limit on the user and room answers (null: wait for them) and the delay before the inbox loads.
  startTimeoutMs: number | null;
  inboxDelayMs: number;
  navigate(address: string): void;
  loadInFull(address: string): void;
  currentAddress(): URL;
}

export function isUnauthorized(error: unknown): boolean {
  return Boolean(error && typeof error === "object" && (error as { status?: unknown }).status === 401);
}
