// The work breakdown of a project room: groups and the items under them, their order among
// siblings, the period each spans on the chart, and their colours.
export type WbsStatus = "TODO" | "IN_PROGRESS" | "DONE";

export interface WbsItem {
  id: string;
  roomId?: string | null;
  parentId: string | null;
  title: string;
  status: WbsStatus | string;
  orderNo: number;
  createdAt?: string | null;
  updatedAt?: string | null;
}

export interface RoomSchedule {
  id: string;
  wbsItemId?: string | null;
  taskId?: string | null;
  startsAt: string;
  endsAt: string;
  allDay?: boolean;
  syncStatus?: string | null;
  roomId?: string | null;
  title?: string | null;
}

export interface WbsRange {
  startsAt: Date;
  endsAt: Date;
}

export interface ReorderEntry {
  orderNo: number;
  parentId: string | null;
  wbsItemId: string;
}

const DAY_MS = 24 * 60 * 60 * 1000;
export const DEFAULT_RANGE_DAYS = 7;
const LOCAL_PREFIX = "local-wbs-";

let localCounter = 0;

export function localWbsId(now = Date.now()): string {
  localCounter += 1;
  return `${LOCAL_PREFIX}${localCounter}-${now}`;
}

export function isLocalWbsId(id: string): boolean {
  return id.startsWith(LOCAL_PREFIX);
}

export function siblingsOf(items: readonly WbsItem[], parentId: string | null): WbsItem[] {
  return items.filter((item) => (item.parentId ?? null) === parentId).sort((a, b) => a.orderNo - b.orderNo);
}

export function childrenOf(items: readonly WbsItem[], id: string): WbsItem[] {
  return siblingsOf(items, id);
}

// Groups in order, each followed by its items in order.
export function orderedWbs(items: readonly WbsItem[]): WbsItem[] {
  return siblingsOf(items, null).flatMap((group) => [group, ...childrenOf(items, group.id)]);
}

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

export function endOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate(), 23, 59, 59, 999);
}

function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days, date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds());
}

export function newWbsItem(items: readonly WbsItem[], input: { roomId: string; parentId: string | null; title: string; now?: number }): WbsItem {
  const now = input.now ?? Date.now();
  const stamp = new Date(now).toISOString();
  return {
    id: localWbsId(now),
    roomId: input.roomId,
    parentId: input.parentId,
    title: input.title,
    status: "TODO",
    orderNo: siblingsOf(items, input.parentId).length + 1,
    createdAt: stamp,
    updatedAt: stamp,
  };
}

export function defaultRange(day: Date): WbsRange {
  const startsAt = startOfDay(day);
  return { startsAt, endsAt: endOfDay(addDays(startsAt, DEFAULT_RANGE_DAYS - 1)) };
}

// The start at the start of its day, the end at the end of its day; an end that is not after the
// start becomes the day after the start, so the range is one day long.
export function normaliseRange(start: Date, end: Date): WbsRange {
  const startsAt = startOfDay(start);
  let endsAt = endOfDay(end);
  if (endsAt.getTime() <= startsAt.getTime()) endsAt = addDays(startsAt, 1);
  return { startsAt, endsAt };
}

// An item's schedule: of those naming it, one without a task first.
export function scheduleOfItem(schedules: readonly RoomSchedule[], itemId: string): RoomSchedule | null {
  const naming = schedules.filter((schedule) => schedule.wbsItemId === itemId);
  return naming.find((schedule) => !schedule.taskId) ?? naming[0] ?? null;
}

export function rangeOfItem(item: WbsItem, schedules: readonly RoomSchedule[], fallbackStart: Date): WbsRange {
  const schedule = scheduleOfItem(schedules, item.id);
  if (schedule) {
    const startsAt = new Date(schedule.startsAt);
    const endsAt = new Date(schedule.endsAt);
    if (!Number.isNaN(startsAt.getTime()) && !Number.isNaN(endsAt.getTime())) return { startsAt, endsAt };
  }
  const created = item.createdAt ? new Date(item.createdAt) : fallbackStart;
  return defaultRange(Number.isNaN(created.getTime()) ? fallbackStart : created);
}

export interface MoveResult {
  items: WbsItem[];
  changed: boolean;
  // What to send: the new numbers of the siblings the service knows; null when there are none.
  reorder: ReorderEntry[] | null;
}

export function moveWbsItem(items: readonly WbsItem[], id: string, direction: "up" | "down"): MoveResult {
  const item = items.find((entry) => entry.id === id);
  if (!item) return { items: [...items], changed: false, reorder: null };
  const siblings = siblingsOf(items, item.parentId ?? null);
  const index = siblings.findIndex((entry) => entry.id === id);
  const other = direction === "up" ? index - 1 : index + 1;
  if (other < 0 || other >= siblings.length) return { items: [...items], changed: false, reorder: null };
  [siblings[index], siblings[other]] = [siblings[other], siblings[index]];
  const numbers = new Map(siblings.map((entry, position) => [entry.id, position + 1]));
  const next = items.map((entry) => (numbers.has(entry.id) ? { ...entry, orderNo: numbers.get(entry.id)! } : entry));
  const known = siblings.filter((entry) => !isLocalWbsId(entry.id));
  const reorder = known.length ? known.map((entry) => ({ orderNo: numbers.get(entry.id)!, parentId: entry.parentId ?? null, wbsItemId: entry.id })) : null;
  return { items: next, changed: true, reorder };
}

export type DeleteRefusal = "group-has-items" | null;

export function deleteRefusal(items: readonly WbsItem[], id: string): DeleteRefusal {
  const item = items.find((entry) => entry.id === id);
  if (item && item.parentId === null && childrenOf(items, id).length > 0) return "group-has-items";
  return null;
}

// Sky, water, lilac, pearl and rain grey, given round robin to the groups in list order; an item
// takes its group's colour; a group's colour may be picked by hand.
export const GROUP_ACCENTS = ["#7cc4f2", "#5fb3b3", "#b9a4e0", "#e6dccb", "#9aa6b2"] as const;
const HEX_COLOUR = /^#[0-9a-f]{6}$/i;

export function isAccentColour(value: string): boolean {
  return HEX_COLOUR.test(value);
}

export function accentOf(items: readonly WbsItem[], id: string, picked: Readonly<Record<string, string>> = {}): string {
  const item = items.find((entry) => entry.id === id);
  const groupId = item?.parentId ?? id;
  if (picked[groupId] && isAccentColour(picked[groupId])) return picked[groupId];
  const index = siblingsOf(items, null).findIndex((group) => group.id === groupId);
  return GROUP_ACCENTS[(index < 0 ? 0 : index) % GROUP_ACCENTS.length];
}

// The window of schedules the chart reads: 1 January of last year to 1 January of the year after next.
export function chartWindow(now: Date): { from: Date; to: Date } {
  return { from: new Date(now.getFullYear() - 1, 0, 1), to: new Date(now.getFullYear() + 2, 0, 1) };
}

// A bar's end moved by whole days on the chart: the new first day and last day, as the range's
// change takes them (a start dragged past the end is made one day long when saved).
export function draggedRange(range: WbsRange, end: "start" | "end", days: number): { start: Date; lastDay: Date } {
  const start = startOfDay(range.startsAt);
  const lastDay = startOfDay(new Date(range.endsAt.getTime() - 1));
  return end === "start" ? { start: addDays(start, days), lastDay } : { start, lastDay: addDays(lastDay, days) };
}

export function dayCount(range: WbsRange): number {
  return Math.max(1, Math.round((range.endsAt.getTime() - range.startsAt.getTime()) / DAY_MS));
}
