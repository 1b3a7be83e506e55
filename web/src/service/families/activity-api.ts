// The user's app activity as the desktop reports it.
import { buildQuery } from "../query";
import { del, get, post, segment } from "./request-helpers";

export const activityApi = {
  reportCurrentApp: (input: Record<string, unknown>) => post("/api/activity/current-app", input),
  getToday: () => get("/api/activity/today"),
  listLogs: (date: string) => get(`/api/activity/logs${buildQuery({ date })}`),
  remove: (activityId: string) => del(`/api/activity/${segment(activityId)}`),
};
