// Moving a card by dragging it in edit mode: the drag starts only after 4 px of pointer movement,
// so a click on the card stays a click; it ends on another card (the card takes its place) or on
// the remove zone (the card leaves the board).
import type { HomeBoard } from "./home-board";
import { withCardMoved, withCardRemoved } from "./home-board";

export const DRAG_START_DISTANCE_PX = 4;

export function dragHasStarted(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_START_DISTANCE_PX;
}

export type DropTarget = { kind: "card"; cardId: string } | { kind: "remove" } | null;

export function dropTargetOf(element: Element | null): DropTarget {
  if (!element) return null;
  if (element.closest("[data-remove-zone]")) return { kind: "remove" };
  const card = element.closest("[data-card]")?.getAttribute("data-card");
  return card ? { kind: "card", cardId: card } : null;
}

export function boardAfterDrop(board: HomeBoard, cardId: string, target: DropTarget): HomeBoard {
  if (!target) return board;
  if (target.kind === "remove") return withCardRemoved(board, cardId);
  if (target.cardId === cardId) return board;
  return withCardMoved(board, cardId, board.widgetIds.indexOf(target.cardId));
}
