// The people around a chat: friends and friend requests, finding someone by public handle, group
// chats and who is in them, leaving a chat, and invitations to a project room.
import { toFriendRow, type ChatRequest, type ChatRoom, type FriendRequestRow, type FriendRow } from "./chat-record";
import { rowsOf } from "./messages";

export const MIN_GROUP_MEMBERS = 2;
// A group without a typed name is named after its first members.
export const GROUP_NAME_MEMBERS = 3;
export const FRIEND_ONLY_INVITE_CODE = "PROJECT_403_003";

export type HandleSearch = { kind: "found"; user: FriendRow } | { kind: "none" } | { kind: "failed" };

export interface RoomInvitation {
  id: string;
  status?: string;
  inviteeUserId?: string;
  inviteeName?: string;
  inviteeTeroaId?: string;
}

const at = (path: string, id: string) => path.replace("{id}", encodeURIComponent(id));
const statusOf = (error: unknown): number | undefined => (error as { status?: number } | null)?.status;
const codeOf = (error: unknown): string | undefined => (error as { code?: string } | null)?.code;

// People type the handle the way it is shown, with its "@".
export function handleQuery(typed: string): string {
  return typed.trim().replace(/^@/, "").trim();
}

// Null when there is nothing to look for; an unknown handle answers 404.
export async function searchByHandle(request: ChatRequest, typed: string): Promise<HandleSearch | null> {
  const handle = handleQuery(typed);
  if (!handle) return null;
  try {
    const user = (await request("GET", `/api/friends/search?teroaId=${encodeURIComponent(handle)}`)) as Record<string, unknown> | null;
    if (!user || typeof user !== "object") return { kind: "none" };
    const row = toFriendRow(user);
    return { kind: "found", user: { ...row, teroaId: row.teroaId ?? handle } };
  } catch (error) {
    return statusOf(error) === 404 ? { kind: "none" } : { kind: "failed" };
  }
}

export const listFriends = async (request: ChatRequest): Promise<FriendRow[]> =>
  rowsOf<Record<string, unknown>>(await request("GET", "/api/friends")).map(toFriendRow);

export const listFriendRequests = async (request: ChatRequest): Promise<FriendRequestRow[]> =>
  rowsOf<FriendRequestRow>(await request("GET", "/api/friend-requests")).filter((row) => !row.status || row.status === "PENDING");

// Requests others sent to the user can be answered; the user's own are waiting.
export function splitRequests(requests: readonly FriendRequestRow[], currentUserId: string | null) {
  const sent = requests.filter((row) => currentUserId !== null && row.requesterId === currentUserId);
  return { received: requests.filter((row) => !sent.includes(row)), sent };
}

export const sendFriendRequest = (request: ChatRequest, teroaId: string) => request("POST", "/api/friend-requests", { body: { teroaId } });

export const answerFriendRequest = (request: ChatRequest, requestId: string, answer: "accept" | "reject") =>
  request("PATCH", `${at("/api/friend-requests/{id}", requestId)}/${answer}`);

export const removeFriend = (request: ChatRequest, userId: string) => request("DELETE", at("/api/friends/{id}", userId));

export async function openDirectChat(request: ChatRequest, targetUserId: string): Promise<ChatRoom | null> {
  const room = (await request("POST", "/api/chat/direct-rooms", { body: { targetUserId } })) as ChatRoom | null;
  return room?.id ? room : null;
}

export function groupChatBody(members: readonly FriendRow[], typedName: string): { memberUserIds: string[]; name: string } {
  const name =
    typedName.trim() ||
    members
      .slice(0, GROUP_NAME_MEMBERS)
      .map((member) => member.name)
      .join(", ");
  return { memberUserIds: members.map((member) => member.userId), name };
}

export async function createGroupChat(request: ChatRequest, members: readonly FriendRow[], typedName: string): Promise<ChatRoom | null> {
  if (members.length < MIN_GROUP_MEMBERS) return null;
  const room = (await request("POST", "/api/chat/group-rooms", { body: groupChatBody(members, typedName) })) as ChatRoom | null;
  return room?.id ? room : null;
}

export const inviteToChat = (request: ChatRequest, chatRoomId: string, memberUserIds: readonly string[]) =>
  request("POST", `${at("/api/chat/rooms/{id}", chatRoomId)}/members`, { body: { memberUserIds: [...memberUserIds] } });

export const leaveChat = (request: ChatRequest, chatRoomId: string) => request("POST", `${at("/api/chat/rooms/{id}", chatRoomId)}/leave`);

// A project room's chat has no leave; the user leaves the room itself elsewhere.
export const canLeaveChat = (chat: ChatRoom | null): boolean => chat?.chatType === "DIRECT" || chat?.chatType === "GROUP";

export const listRoomInvitations = async (request: ChatRequest, roomId: string): Promise<RoomInvitation[]> =>
  rowsOf<RoomInvitation>(await request("GET", `${at("/api/project-rooms/{id}", roomId)}/invitations`)).filter(
    (row) => typeof row.id === "string" && (!row.status || row.status === "PENDING"),
  );

export type InviteOutcome = { ok: true; invitation: RoomInvitation | null } | { ok: false; notice: string };

export async function sendRoomInvitation(request: ChatRequest, roomId: string, inviteeUserId: string): Promise<InviteOutcome> {
  try {
    const reply = (await request("POST", `${at("/api/project-rooms/{id}", roomId)}/invitations`, {
      body: { inviteeUserId, role: "MEMBER" },
    })) as RoomInvitation | null;
    return { ok: true, invitation: reply && typeof reply.id === "string" ? reply : null };
  } catch (error) {
    return { ok: false, notice: codeOf(error) === FRIEND_ONLY_INVITE_CODE ? "chat.people.invite.friendOnly" : "chat.people.invite.failed" };
  }
}

export const cancelRoomInvitation = (request: ChatRequest, invitationId: string) => request("PATCH", `${at("/api/invitations/{id}", invitationId)}/cancel`);

export const invitationLabel = (invitation: RoomInvitation): string =>
  invitation.inviteeName || (invitation.inviteeTeroaId ? `@${invitation.inviteeTeroaId}` : "") || invitation.inviteeUserId || invitation.id;
