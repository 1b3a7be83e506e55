// The home dashboard's data: every source read together, each filling its own cards. Today's work
// alone decides whether the board is "ready" or "empty"; any other failed answer leaves its cards
// without data.
import { listItems } from "@/app-layout/plain-request";
import { activityApi, agentApi, calendarApi, notificationApi, projectRoomApi, resourcesApi, todoApi } from "@/service/families";
import { dashboardApi } from "@/service/families/dashboard-api";
import { startRead } from "@/service/start-reads";
import type { ActivityRecord } from "./activity-duration";

export type Row = Record<string, any>;

export interface DashboardWork {
  todayTasks?: Row[];
  upcomingDeadlines?: Row[];
  todaySchedules?: Row[];
  unreadNotificationCount?: number;
  [field: string]: unknown;
}

// null: the source failed (or has not answered yet).
export interface DashboardData {
  work: DashboardWork;
  rooms: Row[] | null;
  tasks: Row[] | null;
  dashboardTasks: Row[] | null;
  resources: Row[] | null;
  activity: ActivityRecord[] | null;
  heatmap: Row[] | null;
  schedules: Row[] | null;
  suggestions: Row[] | null;
  notifications: Row[] | null;
}

export interface DashboardServices {
  getWork(): Promise<unknown>;
  listRooms(): Promise<unknown>;
  listTasks(): Promise<unknown>;
  listDashboardTasks(): Promise<unknown>;
  listPersonalResources(): Promise<unknown>;
  getActivityToday(): Promise<unknown>;
  getActivityHeatmap(): Promise<unknown>;
  listSchedules(range: { from: string; to: string }): Promise<unknown>;
  listDraftSuggestions(): Promise<unknown>;
  listUnreadNotifications(): Promise<unknown>;
}

export function defaultDashboardServices(): DashboardServices {
  return {
    getWork: dashboardApi.getWork,
    listRooms: () => startRead("page", "/api/project-rooms", projectRoomApi.list),
    listTasks: todoApi.list,
    listDashboardTasks: dashboardApi.listTasks,
    listPersonalResources: resourcesApi.listPersonal,
    getActivityToday: activityApi.getToday,
    getActivityHeatmap: () => dashboardApi.getActivityHeatmap(365),
    listSchedules: (range) => calendarApi.listSchedules({ ...range, size: 100 }),
    listDraftSuggestions: () => agentApi.listSuggestions({ status: "DRAFT" }),
    listUnreadNotifications: () =>
      startRead("page", "/api/notifications?page=0&size=20&status=UNREAD", () => notificationApi.list({ page: 0, size: 20, status: "UNREAD" })),
  };
}

// The current week: Monday 00:00 local time up to the next Monday.
export function currentWeek(now: Date): { from: string; to: string } {
  const start = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  start.setDate(start.getDate() - ((start.getDay() + 6) % 7));
  const end = new Date(start.getFullYear(), start.getMonth(), start.getDate() + 7);
  return { from: start.toISOString(), to: end.toISOString() };
}

const nonEmpty = (value: unknown) => Array.isArray(value) && value.length > 0;

export function workHasContent(work: DashboardWork | null | undefined): boolean {
  if (!work) return false;
  const unread = Number(work.unreadNotificationCount);
  return nonEmpty(work.todayTasks) || nonEmpty(work.upcomingDeadlines) || nonEmpty(work.todaySchedules) || (Number.isFinite(unread) && unread > 0);
}

const listOrNull = (outcome: PromiseSettledResult<unknown>): Row[] | null => (outcome.status === "fulfilled" ? listItems<Row>(outcome.value) : null);

// Rejects only when today's work fails; the page turns that into its "auth" or "offline" state.
export async function loadDashboard(services: DashboardServices, now = new Date()): Promise<DashboardData> {
  const [work, ...rest] = await Promise.allSettled([
    services.getWork(),
    services.listRooms(),
    services.listTasks(),
    services.listDashboardTasks(),
    services.listPersonalResources(),
    services.getActivityToday(),
    services.getActivityHeatmap(),
    services.listSchedules(currentWeek(now)),
    services.listDraftSuggestions(),
    services.listUnreadNotifications(),
  ]);
  if (work.status === "rejected") throw work.reason;
  const [rooms, tasks, dashboardTasks, resources, activity, heatmap, schedules, suggestions, notifications] = rest.map(listOrNull);
  return {
    work: work.value && typeof work.value === "object" ? (work.value as DashboardWork) : {},
    rooms,
    tasks,
    dashboardTasks,
    resources,
    activity: activity as ActivityRecord[] | null,
    heatmap,
    schedules,
    suggestions,
    notifications,
  };
}

export function emptyDashboardData(): DashboardData {
  return {
    work: {},
    rooms: null,
    tasks: null,
    dashboardTasks: null,
    resources: null,
    activity: null,
    heatmap: null,
    schedules: null,
    suggestions: null,
    notifications: null,
  };
}

// A card bound to a room shows only that room's rows.
export function inRoom<T extends Row>(rows: readonly T[] | null, roomId: string | undefined): T[] {
  if (!rows) return [];
  return roomId ? rows.filter((row) => row.roomId === roomId) : [...rows];
}
