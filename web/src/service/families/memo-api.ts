// Memos, personal or of a project room.
import { buildQuery } from "../query";
import { del, get, patch, post, segment, type PageInput } from "./request-helpers";

const roomMemos = (roomId: string) => `/api/project-rooms/${segment(roomId)}/memos`;
const pageQuery = (input: PageInput) => buildQuery({ page: input.page ?? 0, size: input.size ?? 20 });

export const memoApi = {
  list: (input: PageInput = {}) => get(`/api/memos${pageQuery(input)}`),
  listRoom: (roomId: string, input: PageInput = {}) => get(`${roomMemos(roomId)}${pageQuery(input)}`),
  create: (body: string) => post("/api/memos", { body }),
  createInRoom: (roomId: string, body: string) => post(roomMemos(roomId), { body }),
  update: (memoId: string, body: string) => patch(`/api/memos/${segment(memoId)}`, { body }),
  remove: (memoId: string) => del(`/api/memos/${segment(memoId)}`),
};
