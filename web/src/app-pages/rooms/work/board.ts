// The task board of a project room: four columns in a fixed order, the column of each task, and
// the tasks that belong to the chosen part of the work breakdown.
import type { WbsItem } from "./wbs";

export type TaskStatus = "TODO" | "IN_PROGRESS" | "REVIEW" | "BLOCKED" | "DONE";
export type ColumnKey = "todo" | "in-progress" | "review" | "done";

export interface RoomTask {
  id: string;
  title: string;
  status: TaskStatus | string;
  assigneeUserId?: string | null;
  wbsItemId?: string | null;
  dueAt?: string | null;
}

export const BOARD_COLUMNS: readonly { key: ColumnKey; status: TaskStatus; labelKey: string }[] = [
  { key: "todo", status: "TODO", labelKey: "room.workBoard.column.todo" },
  { key: "in-progress", status: "IN_PROGRESS", labelKey: "room.workBoard.column.inProgress" },
  { key: "review", status: "REVIEW", labelKey: "room.workBoard.column.review" },
  { key: "done", status: "DONE", labelKey: "room.workBoard.column.done" },
];

// A blocked task waits for someone to look at it, so it sits with the tasks under review.
export function columnOfTask(task: Pick<RoomTask, "status">): ColumnKey {
  switch (task.status) {
    case "IN_PROGRESS":
      return "in-progress";
    case "REVIEW":
    case "BLOCKED":
      return "review";
    case "DONE":
      return "done";
    default:
      return "todo";
  }
}

export function statusOfColumn(key: ColumnKey): TaskStatus {
  return BOARD_COLUMNS.find((column) => column.key === key)?.status ?? "TODO";
}

export function tasksOfColumn<T extends RoomTask>(tasks: readonly T[], key: ColumnKey): T[] {
  return tasks.filter((task) => columnOfTask(task) === key);
}

// Moving to the column a task is already shown in changes nothing (a blocked task stays blocked).
export function moveTarget(task: RoomTask, key: ColumnKey): TaskStatus | null {
  return columnOfTask(task) === key ? null : statusOfColumn(key);
}

export function withTask<T extends RoomTask>(tasks: readonly T[], id: string, change: Partial<T>): T[] {
  return tasks.map((task) => (task.id === id ? { ...task, ...change } : task));
}

// The service's answer goes into the card, but a field this change cleared stays cleared even when
// the answer leaves it out or still names the old value.
export function mergeTaskAnswer<T extends RoomTask>(task: T, sent: Partial<RoomTask>, answer: unknown): T {
  const merged = { ...task, ...(answer && typeof answer === "object" ? (answer as Partial<T>) : {}) } as T;
  for (const [key, value] of Object.entries(sent)) if (value === null) (merged as Record<string, unknown>)[key] = null;
  return merged;
}

// The tasks linked to an item or to any item below it.
export function tasksUnderWbsItem<T extends RoomTask>(tasks: readonly T[], items: readonly WbsItem[], itemId: string): T[] {
  const wanted = new Set([itemId]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const item of items)
      if (item.parentId && wanted.has(item.parentId) && !wanted.has(item.id)) {
        wanted.add(item.id);
        grew = true;
      }
  }
  return tasks.filter((task) => task.wbsItemId && wanted.has(task.wbsItemId));
}
