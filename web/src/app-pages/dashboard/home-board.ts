// The home board: which cards, in which order, the room each bound card shows, and the cards hidden
// from it in edit mode; kept in localStorage and replaced as a whole by a role preset.
import { STORAGE_KEYS } from "@/config/storage-keys";
import { DEFAULT_BOARD_IDS, cardById } from "./card-catalogue";

export interface HomeBoard {
  roomScope: Record<string, string>;
  widgetIds: string[];
  // Cards kept on the board, in their place, but shown only while the board is edited. Stored
  // only when there are any.
  hiddenIds?: string[];
}

export const HOME_BOARD_PRESET_EVENT = "teroa:home-board-preset";

export type HomeRole = "developer" | "designer" | "pm" | "marketer" | "writer" | "etc";

export const HOME_ROLE_PRESETS: Record<HomeRole, { widgetIds: readonly string[]; defaultHomeType: "PERSONAL" | "PROJECT_ROOM" }> = {
  developer: { widgetIds: ["today-todos", "room-progress", "schedule", "focus-stats"], defaultHomeType: "PERSONAL" },
  designer: { widgetIds: ["today-todos", "recent-resources", "schedule", "quick-memo"], defaultHomeType: "PERSONAL" },
  pm: { widgetIds: ["room-progress", "schedule", "agent-queue", "today-todos"], defaultHomeType: "PROJECT_ROOM" },
  marketer: { widgetIds: ["quick-memo", "today-todos", "schedule", "recent-resources"], defaultHomeType: "PERSONAL" },
  writer: { widgetIds: ["quick-memo", "today-todos", "schedule", "recent-resources"], defaultHomeType: "PERSONAL" },
  etc: { widgetIds: DEFAULT_BOARD_IDS, defaultHomeType: "PERSONAL" },
};

export function defaultBoard(): HomeBoard {
  return { roomScope: {}, widgetIds: [...DEFAULT_BOARD_IDS] };
}

// Known ids once each in their order; nothing usable gives the default board.
export function normalizeBoard(value: unknown): HomeBoard {
  const given = value && typeof value === "object" ? (value as { roomScope?: unknown; widgetIds?: unknown }) : {};
  const ids = Array.isArray(given.widgetIds)
    ? [...new Set(given.widgetIds.filter((id): id is string => typeof id === "string" && cardById(id) !== undefined))]
    : [];
  const roomScope: Record<string, string> = {};
  if (given.roomScope && typeof given.roomScope === "object") {
    for (const [cardId, roomId] of Object.entries(given.roomScope as Record<string, unknown>)) {
      if (typeof roomId === "string" && roomId.trim()) roomScope[cardId] = roomId;
    }
  }
  const widgetIds = ids.length ? ids : [...DEFAULT_BOARD_IDS];
  const hidden = Array.isArray((given as { hiddenIds?: unknown }).hiddenIds) ? ((given as { hiddenIds: unknown[] }).hiddenIds) : [];
  const hiddenIds = widgetIds.filter((id) => hidden.includes(id));
  return hiddenIds.length ? { roomScope, widgetIds, hiddenIds } : { roomScope, widgetIds };
}

export function readHomeBoard(): HomeBoard {
  try {
    const raw = window.localStorage.getItem(STORAGE_KEYS.dashboardBoard);
    return normalizeBoard(raw ? JSON.parse(raw) : null);
  } catch {
    return defaultBoard();
  }
}

export function writeHomeBoard(board: HomeBoard): void {
  try {
    window.localStorage.setItem(STORAGE_KEYS.dashboardBoard, JSON.stringify(board));
  } catch {
    // The board still shows; it is only not remembered.
  }
}

export function applyHomeBoardPreset(role: HomeRole): HomeBoard {
  const board: HomeBoard = { roomScope: {}, widgetIds: [...HOME_ROLE_PRESETS[role].widgetIds] };
  writeHomeBoard(board);
  window.dispatchEvent(new CustomEvent(HOME_BOARD_PRESET_EVENT, { detail: { widgetIds: board.widgetIds } }));
  return board;
}

export function withCardAdded(board: HomeBoard, cardId: string): HomeBoard {
  if (!cardById(cardId) || board.widgetIds.includes(cardId)) return board;
  return { ...board, widgetIds: [...board.widgetIds, cardId] };
}

export function withCardRemoved(board: HomeBoard, cardId: string): HomeBoard {
  const roomScope = { ...board.roomScope };
  delete roomScope[cardId];
  return withHidden({ roomScope, widgetIds: board.widgetIds.filter((id) => id !== cardId) }, (board.hiddenIds ?? []).filter((id) => id !== cardId));
}

function withHidden(board: HomeBoard, hiddenIds: readonly string[]): HomeBoard {
  const { hiddenIds: _, ...rest } = board;
  const kept = board.widgetIds.filter((id) => hiddenIds.includes(id));
  return kept.length ? { ...rest, hiddenIds: kept } : rest;
}

export function isCardHidden(board: HomeBoard, cardId: string): boolean {
  return board.hiddenIds?.includes(cardId) ?? false;
}

export function withCardHidden(board: HomeBoard, cardId: string, hidden: boolean): HomeBoard {
  if (!board.widgetIds.includes(cardId) || isCardHidden(board, cardId) === hidden) return board;
  const current = board.hiddenIds ?? [];
  return withHidden(board, hidden ? [...current, cardId] : current.filter((id) => id !== cardId));
}

export function withCardMoved(board: HomeBoard, cardId: string, toIndex: number): HomeBoard {
  const rest = board.widgetIds.filter((id) => id !== cardId);
  if (rest.length === board.widgetIds.length) return board;
  const index = Math.max(0, Math.min(toIndex, rest.length));
  return { ...board, widgetIds: [...rest.slice(0, index), cardId, ...rest.slice(index)] };
}

export function withCardRoom(board: HomeBoard, cardId: string, roomId: string | null): HomeBoard {
  const roomScope = { ...board.roomScope };
  if (roomId) roomScope[cardId] = roomId;
  else delete roomScope[cardId];
  return { ...board, roomScope };
}
