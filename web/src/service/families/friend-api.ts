// Friends and friend requests, in the shapes the pages show.
import { isWindowsTauriRuntime } from "@/shell/bridge/runtime";
import { getStoredAuthSession } from "@/session/session-store";
import { ApiClientError } from "../api-client";
import { buildQuery } from "../query";
import { del, get, patch, post, segment } from "./request-helpers";

export interface Friend {
  acceptedAt?: string;
  avatarUrl?: string | null;
  teroaId?: string;
  friendUserId?: string;
  name?: string;
}

export interface FriendRequestParty {
  teroaId?: string;
  name?: string;
  userId?: string;
}

export interface FriendRequest {
  createdAt?: string;
  direction: "SENT" | "RECEIVED";
  id?: string;
  receiver: FriendRequestParty;
  requester: FriendRequestParty;
  status?: string;
}

type Row = Record<string, any>;

export function toFriend(row: Row): Friend {
  return { acceptedAt: row.acceptedAt, avatarUrl: row.avatarUrl, teroaId: row.teroaId, friendUserId: row.userId, name: row.name };
}

export function toFriendRequest(row: Row, currentUserId: string | null): FriendRequest {
  return {
    createdAt: row.createdAt,
    direction: currentUserId !== null && row.requesterId === currentUserId ? "SENT" : "RECEIVED",
    id: row.id,
    receiver: { teroaId: row.receiverTeroaId, name: row.receiverName, userId: row.receiverId },
    requester: { teroaId: row.requesterTeroaId, name: row.requesterName, userId: row.requesterId },
    status: row.status,
  };
}

const rowsOf = (reply: unknown): Row[] => (Array.isArray(reply) ? reply : Array.isArray((reply as Row)?.items) ? (reply as Row).items : []);

// The Windows shell may start before the service answers; its stored session already names the user.
async function currentUserId(): Promise<string | null> {
  if (isWindowsTauriRuntime()) {
    const id = getStoredAuthSession()?.user?.id;
    if (typeof id === "string") return id;
  }
  const me = await get<Row | null>("/api/me");
  return typeof me?.id === "string" ? me.id : null;
}

export const friendApi = {
  async listFriends(): Promise<Friend[]> {
    return rowsOf(await get("/api/friends")).map(toFriend);
  },
  // A list of at most one user; an unknown id is no error for the page.
  async search(teroaId: string): Promise<Friend[]> {
    try {
      const found = await get<Row | null>(`/api/friends/search${buildQuery({ teroaId })}`);
      return found ? [toFriend(found)] : [];
    } catch (error) {
      if (error instanceof ApiClientError && error.status === 404) return [];
      throw error;
    }
  },
  removeFriend: (userId: string) => del(`/api/friends/${segment(userId)}`),
  async listRequests(): Promise<FriendRequest[]> {
    const [rows, userId] = await Promise.all([get("/api/friend-requests").then(rowsOf), currentUserId()]);
    return rows.map((row) => toFriendRequest(row, userId));
  },
  sendRequest: (teroaId: string) => post("/api/friend-requests", { teroaId }),
  acceptRequest: (requestId: string) => patch(`/api/friend-requests/${segment(requestId)}/accept`),
  rejectRequest: (requestId: string) => patch(`/api/friend-requests/${segment(requestId)}/reject`),
};
