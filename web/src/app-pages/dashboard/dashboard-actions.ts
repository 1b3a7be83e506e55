// What the cards change: tasks and memos. One record of functions, so tests can give fakes.
import { createContext } from "preact";
import { todoApi } from "@/service/families";
import { memoApi } from "@/service/families/memo-api";
import { notifyDataChanged } from "@/shell/bridge/page-events";

export const DASHBOARD_SOURCE = "dashboard";

export interface DashboardActions {
  createTask(roomId: string | undefined, title: string): Promise<unknown>;
  deleteTask(taskId: string): Promise<unknown>;
  listMemos(roomId: string | undefined): Promise<unknown>;
  createMemo(roomId: string | undefined, body: string): Promise<unknown>;
  updateMemo(memoId: string, body: string): Promise<unknown>;
  deleteMemo(memoId: string): Promise<unknown>;
  announce(domain: string, source: string): void;
}

export const defaultDashboardActions: DashboardActions = {
  createTask: (roomId, title) => (roomId ? todoApi.createRoomTask(roomId, { title }) : todoApi.create({ title })),
  deleteTask: (taskId) => todoApi.remove(taskId),
  listMemos: (roomId) => (roomId ? memoApi.listRoom(roomId, { page: 0, size: 10 }) : memoApi.list({ page: 0, size: 10 })),
  createMemo: (roomId, body) => (roomId ? memoApi.createInRoom(roomId, body) : memoApi.create(body)),
  updateMemo: (memoId, body) => memoApi.update(memoId, body),
  deleteMemo: (memoId) => memoApi.remove(memoId),
  announce: (domain, source) => notifyDataChanged(domain, { source }),
};

export const DashboardActionsContext = createContext<DashboardActions>(defaultDashboardActions);
