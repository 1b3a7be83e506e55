// The work breakdown of a project room: its board and its items.
import { del, get, patch, post, segment } from "./request-helpers";

const room = (roomId: string) => `/api/project-rooms/${segment(roomId)}`;

export const wbsApi = {
  // The board does not name its room, and the pages need it to tell boards apart.
  async getBoard(roomId: string) {
    const board = await get<Record<string, unknown> | null>(`${room(roomId)}/wbs-board`);
    return { ...(board ?? {}), roomId };
  },
  listItems: (roomId: string) => get(`${room(roomId)}/wbs-items`),
  createItem: (roomId: string, input: Record<string, unknown>) => post(`${room(roomId)}/wbs-items`, input),
  reorderItems: (roomId: string, input: Record<string, unknown>) => patch(`${room(roomId)}/wbs-items/reorder`, input),
  updateItem: (itemId: string, input: Record<string, unknown>) => patch(`/api/wbs-items/${segment(itemId)}`, input),
  removeItem: (itemId: string) => del(`/api/wbs-items/${segment(itemId)}`),
};
