// What the work page needs from the service, the session and the shell, as one record of
// functions: the page passes the real ones, tests pass fakes.
import { listItems } from "@/app-layout/plain-request";
import { projectRoomApi, todoApi, wbsApi, calendarApi, agentApi, friendApi } from "@/service/families";
import { get } from "@/service/families/request-helpers";
import { startRead } from "@/service/start-reads";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { getStoredAuthSession } from "@/session/session-store";
import { setActiveProjectRoomId } from "@/startup/active-project-room";
import { readWindowsProjectRoomsCache } from "@/startup/room-list-caches";
import { firstLoadLimitMs } from "../../page-load-limit";
import type { RoomTask } from "./board";
import type { ReorderEntry, RoomSchedule, WbsItem } from "./wbs";
import { navigate } from "@/routing/history";

export interface WorkUser {
  id: string;
  name?: string | null;
  avatarUrl?: string | null;
  teroaId?: string | null;
}

export interface WorkRoom {
  id: string;
  name: string;
  clientName?: string | null;
  status?: "ACTIVE" | "CLOSED" | string;
  contractAmount?: number | null;
  paymentStatus?: "NOT_RECORDED" | "PENDING" | "PAID" | "OVERDUE" | string | null;
  paymentDueDate?: string | null;
  paidAt?: string | null;
}

export interface RoomMember {
  userId: string;
  name?: string | null;
  avatarUrl?: string | null;
  teroaId?: string | null;
  role: "PROJECT_LEADER" | "MEMBER" | string;
  status?: string | null;
}

export interface Candidate {
  id: string;
  title?: string | null;
  summary?: string | null;
  payload?: unknown;
  suggestionType?: string | null;
  status?: string | null;
}

export interface RoomInvitation {
  id: string;
  inviteeUserId?: string | null;
  inviteeName?: string | null;
  inviteeTeroaId?: string | null;
  status?: string | null;
}

export interface Person {
  userId: string;
  name?: string | null;
  teroaId?: string | null;
}

export type ReviewAction = "APPROVE" | "HOLD" | "REJECT";

export interface WorkServices {
  inShell: boolean;
  // How long a first load waits for an answer before showing what the page has (null: no limit).
  firstLoadLimitMs(): Promise<number | null>;
  // What stands in for a late answer: the stored session's user, the room the shell's list holds.
  storedUser(): WorkUser | null;
  cachedRoom(roomId: string): Promise<WorkRoom | null>;
  getMe(): Promise<WorkUser>;
  getRoom(roomId: string): Promise<WorkRoom>;
  getBoard(roomId: string): Promise<{ tasks: RoomTask[]; wbsItems: WbsItem[] }>;
  listMembers(roomId: string): Promise<RoomMember[]>;
  createTask(roomId: string, body: { status: string; title: string; wbsItemId?: string }): Promise<RoomTask>;
  updateTask(taskId: string, body: Partial<RoomTask>): Promise<unknown>;
  createWbsItem(roomId: string, body: { orderNo: number; parentId: string | null; title: string }): Promise<WbsItem>;
  reorderWbs(roomId: string, items: ReorderEntry[]): Promise<unknown>;
  updateWbsItem(itemId: string, body: Partial<WbsItem>): Promise<unknown>;
  removeWbsItem(itemId: string): Promise<unknown>;
  listSchedules(roomId: string, from: Date, to: Date): Promise<RoomSchedule[]>;
  createSchedule(body: Record<string, unknown>): Promise<RoomSchedule>;
  updateSchedule(scheduleId: string, body: Record<string, unknown>): Promise<RoomSchedule>;
  removeSchedule(scheduleId: string): Promise<unknown>;
  googleConnected(): Promise<boolean>;
  pushUnsynced(from: Date, to: Date): Promise<unknown>;
  listCandidates(roomId: string, type: "WBS" | "TASK" | "TODO"): Promise<Candidate[]>;
  reviewCandidate(id: string, action: ReviewAction): Promise<unknown>;
  updateRoom(roomId: string, body: Record<string, unknown>): Promise<unknown>;
  updatePayment(roomId: string, body: Record<string, unknown>): Promise<unknown>;
  closeRoom(roomId: string): Promise<unknown>;
  listInvitations(roomId: string): Promise<RoomInvitation[]>;
  invite(roomId: string, inviteeUserId: string): Promise<unknown>;
  cancelInvitation(invitationId: string): Promise<unknown>;
  searchByTeroaId(handle: string): Promise<Person | null>;
  listFriends(): Promise<Person[]>;
  updateMemberRole(roomId: string, userId: string, role: string): Promise<unknown>;
  removeMember(roomId: string, userId: string): Promise<unknown>;
  setActiveRoom(roomId: string, label: string | null): void;
  navigate(address: string): void;
  sessionStore: Pick<Storage, "getItem" | "setItem"> | null;
}

const list = <T>(value: unknown): T[] => listItems<T>(value);

function sessionStore(): Pick<Storage, "getItem" | "setItem"> | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function defaultWorkServices(): WorkServices {
  return {
    inShell: isTauriRuntime(),
    firstLoadLimitMs,
    storedUser: () => {
      const user = getStoredAuthSession()?.user;
      return user && typeof user.id === "string" ? (user as unknown as WorkUser) : null;
    },
    cachedRoom: async (roomId) => ((await readWindowsProjectRoomsCache()) ?? []).find((room) => room.id === roomId) ?? null,
    getMe: () => startRead("page", "/api/me", () => get("/api/me")),
    getRoom: (roomId) => projectRoomApi.get(roomId),
    getBoard: async (roomId) => {
      const board = (await wbsApi.getBoard(roomId)) as { tasks?: unknown; wbsItems?: unknown };
      return { tasks: list<RoomTask>(board.tasks), wbsItems: list<WbsItem>(board.wbsItems) };
    },
    listMembers: async (roomId) => list<RoomMember>(await projectRoomApi.listMembers(roomId)),
    createTask: (roomId, body) => todoApi.createRoomTask(roomId, body),
    updateTask: (taskId, body) => todoApi.update(taskId, body),
    createWbsItem: (roomId, body) => wbsApi.createItem(roomId, body),
    reorderWbs: (roomId, items) => wbsApi.reorderItems(roomId, { items }),
    updateWbsItem: (itemId, body) => wbsApi.updateItem(itemId, body),
    removeWbsItem: (itemId) => wbsApi.removeItem(itemId),
    listSchedules: async (roomId, from, to) =>
      list<RoomSchedule>(await calendarApi.listSchedules({ roomId, from: from.toISOString(), to: to.toISOString(), size: 500 })),
    createSchedule: (body) => calendarApi.createSchedule(body),
    updateSchedule: (scheduleId, body) => calendarApi.updateSchedule(scheduleId, body),
    removeSchedule: (scheduleId) => calendarApi.removeSchedule(scheduleId),
    googleConnected: async () => {
      const connection = (await calendarApi.getConnection()) as { connected?: boolean; status?: string } | null;
      return Boolean(connection && (connection.connected === true || connection.status === "ACTIVE"));
    },
    pushUnsynced: (from, to) => calendarApi.pushUnsynced({ from: from.toISOString(), to: to.toISOString() }),
    listCandidates: async (roomId, suggestionType) => list<Candidate>(await agentApi.listRoomSuggestions(roomId, { status: "DRAFT", suggestionType })),
    reviewCandidate: (id, action) => agentApi.updateSuggestion(id, { action }),
    updateRoom: (roomId, body) => projectRoomApi.update(roomId, body),
    updatePayment: (roomId, body) => projectRoomApi.updatePayment(roomId, body),
    closeRoom: (roomId) => projectRoomApi.remove(roomId),
    listInvitations: async (roomId) => list<RoomInvitation>(await projectRoomApi.listInvitations(roomId)),
    invite: (roomId, inviteeUserId) => projectRoomApi.invite(roomId, { inviteeUserId, role: "MEMBER" }),
    cancelInvitation: (invitationId) => projectRoomApi.cancelInvitation(invitationId),
    searchByTeroaId: async (handle) => {
      const [found] = await friendApi.search(handle.replace(/^@/, ""));
      return found?.friendUserId ? { userId: found.friendUserId, name: found.name, teroaId: found.teroaId } : null;
    },
    listFriends: async () =>
      (await friendApi.listFriends()).flatMap((friend) => (friend.friendUserId ? [{ userId: friend.friendUserId, name: friend.name, teroaId: friend.teroaId }] : [])),
    updateMemberRole: (roomId, userId, role) => projectRoomApi.updateMember(roomId, userId, { role }),
    removeMember: (roomId, userId) => projectRoomApi.removeMember(roomId, userId),
    setActiveRoom: (roomId, label) => setActiveProjectRoomId(roomId, label),
    navigate: (address) => navigate(address),
    sessionStore: sessionStore(),
  };
}

// The current user's own entry takes the profile's face and names, matched by id or by handle.
export function completeOwnMember(members: readonly RoomMember[], user: WorkUser | null): RoomMember[] {
  if (!user) return [...members];
  const handle = user.teroaId?.toLowerCase();
  return members.map((member) =>
    member.userId === user.id || (handle && member.teroaId?.toLowerCase() === handle)
      ? { ...member, avatarUrl: user.avatarUrl ?? member.avatarUrl, teroaId: user.teroaId ?? member.teroaId, name: user.name ?? member.name }
      : member,
  );
}
