// Chat rooms and their messages, and the assistant's part in a project room's chat.
import { buildQuery } from "../query";
import { agentApi } from "./agent-api";
import { get, patch, post, segment } from "./request-helpers";

export interface ChatMessageInput {
  body: string;
  clientMessageId: string;
  messageType?: string;
  resourceId?: string | null;
}

const chatRoom = (chatRoomId: string) => `/api/chat/rooms/${segment(chatRoomId)}`;

export const chatApi = {
  listRooms: (size?: number) => get(`/api/chat/rooms${buildQuery({ size })}`),
  // The widget page asks for the first page only.
  listRoomsFirstPage: (size: number) => get(`/api/chat/rooms${buildQuery({ page: 0, size })}`),
  openDirectRoom: (targetUserId: string) => post("/api/chat/direct-rooms", { targetUserId }),
  createGroupRoom: (input: { memberUserIds: string[]; name: string }) =>
    post("/api/chat/group-rooms", { memberUserIds: input.memberUserIds, name: input.name }),
  openProjectRoomChat: (roomId: string) => post(`/api/project-rooms/${segment(roomId)}/chat-room`),
  addMembers: (chatRoomId: string, input: Record<string, unknown>) => post(`${chatRoom(chatRoomId)}/members`, input),
  listMessages: (chatRoomId: string, input: { afterSequence?: number; beforeSequence?: number; size?: number } = {}) =>
    get(`${chatRoom(chatRoomId)}/messages${buildQuery({ afterSequence: input.afterSequence, beforeSequence: input.beforeSequence, size: input.size })}`),
  sendMessage: (chatRoomId: string, input: ChatMessageInput) =>
    post(`${chatRoom(chatRoomId)}/messages`, {
      body: input.body,
      clientMessageId: input.clientMessageId,
      messageType: input.messageType,
      resourceId: input.resourceId,
    }),
  markRead: (chatRoomId: string, lastReadSequence: number) => patch(`${chatRoom(chatRoomId)}/read`, { lastReadSequence }),
  leave: (chatRoomId: string) => post(`${chatRoom(chatRoomId)}/leave`),
  sendAgentCommand: agentApi.sendCommand,
  listConfirmationItems: agentApi.listConfirmationItems,
};
