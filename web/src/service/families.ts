// The service families that the sign-in, the active room, the notifications and the calls use.
import { apiRequest } from "./api-client";
import { buildQuery } from "./query";

const patch = (path: string, body?: unknown) => apiRequest(path, body === undefined ? { method: "PATCH" } : { method: "PATCH", body });
const id = (value: string) => encodeURIComponent(value);

export const notificationApi = {
  list: (input: { page?: number; size?: number; status?: string } = {}) =>
    apiRequest(`/api/notifications${buildQuery({ page: input.page ?? 0, size: input.size ?? 20, status: input.status })}`),
  markRead: (notificationId: string) => patch(`/api/notifications/${id(notificationId)}/read`),
  markAllRead: () => patch("/api/notifications/read-all"),
  archive: (notificationId: string) => patch(`/api/notifications/${id(notificationId)}/archive`),
  archiveAll: () => patch("/api/notifications/archive-all"),
};

export const voiceApi = {
  createRoom: (input: { chatRoomId?: string | null; roomId?: string | null }) => apiRequest("/api/voice/rooms", { method: "POST", body: input }),
  getRoom: (voiceRoomId: string) => apiRequest(`/api/voice/rooms/${id(voiceRoomId)}`),
  listByChatRoom: (chatRoomId: string) => apiRequest(`/api/voice/rooms${buildQuery({ chatRoomId })}`),
  listByRoom: (roomId: string) => apiRequest(`/api/voice/rooms${buildQuery({ roomId })}`),
  issueToken: (voiceRoomId: string) =>
    apiRequest<{ serverUrl: string; token: string }>(`/api/voice/rooms/${id(voiceRoomId)}/token`, { method: "POST" }),
  setMic: (voiceRoomId: string, micStatus: "MUTED" | "UNMUTED") => patch(`/api/voice/rooms/${id(voiceRoomId)}/mic`, { micStatus }),
  leave: (voiceRoomId: string) => patch(`/api/voice/rooms/${id(voiceRoomId)}/leave`),
  decline: (voiceRoomId: string) => patch(`/api/voice/rooms/${id(voiceRoomId)}/decline`),
  end: (voiceRoomId: string) => patch(`/api/voice/rooms/${id(voiceRoomId)}/end`),
};

export const widgetContextApi = {
  getContext: () => apiRequest("/api/widget/context"),
  updateContext: (selectedRoomId: string | null) => patch("/api/widget/context", { selectedRoomId }),
};

export const calendarConnectApi = {
  getConnectUrl: (redirectUri?: string) =>
    apiRequest<{ authorizeUrl: string }>(`/api/calendar/google/connect${buildQuery({ redirectUri })}`),
  callback: (input: { code: string; redirectUri: string }) => apiRequest("/api/calendar/google/callback", { method: "POST", body: input }),
};

export const presenceApi = {
  desktopActive: () => apiRequest<{ active: boolean }>("/api/presence/desktop-active"),
};
