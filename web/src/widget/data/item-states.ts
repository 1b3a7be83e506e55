// Per-user states of the items a bubble shows: confirmed, hidden and snoozed rows leave every list
// of the bubble, pinned rows move to the front.
import type { WidgetBubbleData, WidgetBubbleRow, WidgetItemState } from "./types";
import { isServiceItemId } from "./types";

export type ItemStateMap = Record<string, WidgetItemState>;

const listFields = ["rows", "personalRows", "roomRows", "resourceRows", "personalCandidateRows", "personalResourceRows"] as const;

const removing = new Set<WidgetItemState>(["CONFIRMED", "HIDDEN", "SNOOZED"]);

function applyToList(rows: WidgetBubbleRow[], states: ItemStateMap): WidgetBubbleRow[] {
  const kept: WidgetBubbleRow[] = [];
  for (const row of rows) {
    const state = states[row.id];
    if (state && removing.has(state)) continue;
    if (state === "PINNED") kept.push({ ...row, pinned: true });
    else if (state === "VISIBLE") kept.push({ ...row, pinned: false });
    else kept.push(row);
  }
  return [...kept.filter((row) => row.pinned), ...kept.filter((row) => !row.pinned)];
}

export function applyItemStates(bubble: WidgetBubbleData, states: ItemStateMap): WidgetBubbleData {
  const held = new Set<string>();
  for (const field of listFields) for (const row of bubble[field] ?? []) held.add(row.id);
  if (bubble.todoView) for (const row of [...bubble.todoView.mine, ...bubble.todoView.room]) held.add(row.id);
  if (!Object.keys(states).some((id) => held.has(id))) return bubble;
  const next: WidgetBubbleData = { ...bubble };
  for (const field of listFields) {
    const list = bubble[field];
    if (list) next[field] = applyToList(list, states);
  }
  if (bubble.todoView)
    next.todoView = { ...bubble.todoView, mine: applyToList(bubble.todoView.mine, states), room: applyToList(bubble.todoView.room, states) };
  return next;
}

// Every row id of the bubbles in service form, once each.
export function serviceItemIds(bubbles: WidgetBubbleData[]): string[] {
  const ids = new Set<string>();
  for (const bubble of bubbles) {
    for (const field of listFields) for (const row of bubble[field] ?? []) if (isServiceItemId(row.id)) ids.add(row.id);
    for (const row of [...(bubble.todoView?.mine ?? []), ...(bubble.todoView?.room ?? [])]) if (isServiceItemId(row.id)) ids.add(row.id);
  }
  return [...ids];
}

const knownStates = new Set<string>(["CONFIRMED", "HIDDEN", "PINNED", "SNOOZED", "VISIBLE"]);

// The service's answer as a map; it may be a list of {itemId, state} or an envelope with items.
export function itemStateMapOf(answer: unknown): ItemStateMap {
  const list = Array.isArray(answer) ? answer : ((answer as { items?: unknown } | null)?.items ?? []);
  const map: ItemStateMap = {};
  if (!Array.isArray(list)) return map;
  for (const entry of list as { itemId?: unknown; state?: unknown }[]) {
    if (typeof entry?.itemId === "string" && typeof entry.state === "string" && knownStates.has(entry.state))
      map[entry.itemId] = entry.state as WidgetItemState;
  }
  return map;
}
