// The current user's notifications.
import { buildQuery } from "../query";
import { get, patch, segment } from "./request-helpers";

export const notificationApi = {
  list: (input: { page?: number; size?: number; status?: string } = {}) =>
    get(`/api/notifications${buildQuery({ page: input.page ?? 0, size: input.size ?? 20, status: input.status })}`),
  markRead: (notificationId: string) => patch(`/api/notifications/${segment(notificationId)}/read`),
  markAllRead: () => patch("/api/notifications/read-all"),
  archive: (notificationId: string) => patch(`/api/notifications/${segment(notificationId)}/archive`),
  archiveAll: () => patch("/api/notifications/archive-all"),
};
