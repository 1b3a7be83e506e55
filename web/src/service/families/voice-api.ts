// Voice rooms of chat rooms and project rooms, and the token that joins one.
import { buildQuery } from "../query";
import { get, patch, post, segment } from "./request-helpers";

const voiceRoom = (voiceRoomId: string) => `/api/voice/rooms/${segment(voiceRoomId)}`;

export const voiceApi = {
  createRoom: (input: { chatRoomId?: string | null; roomId?: string | null }) =>
    post("/api/voice/rooms", { chatRoomId: input.chatRoomId, roomId: input.roomId }),
  getRoom: (voiceRoomId: string) => get(voiceRoom(voiceRoomId)),
  listByChatRoom: (chatRoomId: string) => get(`/api/voice/rooms${buildQuery({ chatRoomId })}`),
  listByRoom: (roomId: string) => get(`/api/voice/rooms${buildQuery({ roomId })}`),
  issueToken: (voiceRoomId: string) => post<{ serverUrl: string; token: string }>(`${voiceRoom(voiceRoomId)}/token`),
  setMic: (voiceRoomId: string, micStatus: "MUTED" | "UNMUTED") => patch(`${voiceRoom(voiceRoomId)}/mic`, { micStatus }),
  leave: (voiceRoomId: string) => patch(`${voiceRoom(voiceRoomId)}/leave`),
  decline: (voiceRoomId: string) => patch(`${voiceRoom(voiceRoomId)}/decline`),
  end: (voiceRoomId: string) => patch(`${voiceRoom(voiceRoomId)}/end`),
};
