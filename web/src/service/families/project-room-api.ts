// Project rooms with their members, invitations, contract documents and event feed, and the
// invitations addressed to the current user.
import { buildQuery } from "../query";
import { del, get, patch, post, segment } from "./request-helpers";

const room = (roomId: string) => `/api/project-rooms/${segment(roomId)}`;

export const projectRoomApi = {
  list: () => get("/api/project-rooms"),
  // The widget page asks for the first page only.
  listFirstPage: (size = 50) => get(`/api/project-rooms${buildQuery({ page: 0, size })}`),
  create: (input: Record<string, unknown>) => post("/api/project-rooms", input),
  get: (roomId: string) => get(room(roomId)),
  update: (roomId: string, input: Record<string, unknown>) => patch(room(roomId), input),
  remove: (roomId: string) => del(room(roomId)),
  updatePayment: (roomId: string, input: Record<string, unknown>) => patch(`${room(roomId)}/payment`, input),
  listMembers: (roomId: string) => get(`${room(roomId)}/members`),
  updateMember: (roomId: string, userId: string, input: Record<string, unknown>) => patch(`${room(roomId)}/members/${segment(userId)}`, input),
  removeMember: (roomId: string, userId: string) => del(`${room(roomId)}/members/${segment(userId)}`),
  listInvitations: (roomId: string) => get(`${room(roomId)}/invitations`),
  invite: (roomId: string, input: Record<string, unknown>) => post(`${room(roomId)}/invitations`, input),
  uploadContractDocument: (roomId: string, input: { documentType: string; file: Blob }) => {
    const form = new FormData();
    form.append("documentType", input.documentType);
    form.append("file", input.file);
    return post(`${room(roomId)}/contract-documents`, form);
  },
  listEvents: (roomId: string, input: { afterSequence?: number; limit?: number } = {}) =>
    get(`${room(roomId)}/events${buildQuery({ afterSequence: input.afterSequence, limit: input.limit })}`),
  listMyInvitations: (status = "PENDING") => get(`/api/me/invitations${buildQuery({ status })}`),
  acceptInvitation: (invitationId: string) => patch(`/api/invitations/${segment(invitationId)}/accept`),
  cancelInvitation: (invitationId: string) => patch(`/api/invitations/${segment(invitationId)}/cancel`),
};
