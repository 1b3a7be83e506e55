// The current user's tasks and the tasks of a project room.
import { buildQuery } from "../query";
import { del, get, patch, post, segment } from "./request-helpers";

const roomTasks = (roomId: string) => `/api/project-rooms/${segment(roomId)}/tasks`;

export const todoApi = {
  list: () => get("/api/tasks"),
  // The widget page asks for the first page only.
  listFirstPage: (size = 30) => get(`/api/tasks${buildQuery({ page: 0, size })}`),
  create: (input: Record<string, unknown>) => post("/api/tasks", input),
  update: (taskId: string, input: Record<string, unknown>) => patch(`/api/tasks/${segment(taskId)}`, input),
  remove: (taskId: string) => del(`/api/tasks/${segment(taskId)}`),
  listRoomTasks: (roomId: string) => get(roomTasks(roomId)),
  listRoomTasksFirstPage: (roomId: string, size = 30) => get(`${roomTasks(roomId)}${buildQuery({ page: 0, size })}`),
  createRoomTask: (roomId: string, input: Record<string, unknown>) => post(roomTasks(roomId), input),
};
