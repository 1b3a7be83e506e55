// The ghost form's pick of to-do rows and the size the ghost content asks for.
import type { WidgetBubbleRow } from "../data/types";

export const GHOST_TODO_ROWS = 5;
export const GHOST_DONE_ROWS = 2;

// Open rows first; up to two done rows keep the last places.
export function ghostTodoRows(rows: WidgetBubbleRow[]): WidgetBubbleRow[] {
  const done = rows.filter((row) => row.checked).slice(0, GHOST_DONE_ROWS);
  const open = rows.filter((row) => !row.checked).slice(0, GHOST_TODO_ROWS - done.length);
  return [...open, ...done];
}

// The window around the content: its padding and header.
export const ghostWindowSize = (scrollWidth: number, scrollHeight: number) => ({ width: scrollWidth + 44, height: scrollHeight + 36 });
