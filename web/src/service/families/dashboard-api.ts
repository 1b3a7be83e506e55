// The home dashboard's own reads: today's work, the dashboard's task list and the activity heatmap.
import { buildQuery } from "../query";
import { get } from "./request-helpers";

export const dashboardApi = {
  getWork: () => get("/api/dashboard/work"),
  listTasks: () => get("/api/dashboard/tasks"),
  // A given positive number of days is rounded; anything else means a year.
  getActivityHeatmap: (days = 365) => get(`/api/dashboard/activity-heatmap${buildQuery({ days: days > 0 ? Math.round(days) : 365 })}`),
};
