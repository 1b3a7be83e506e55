// The desktop widget's own service calls. Callers may add headers; they pass through unchanged.
import { buildQuery } from "../query";
import { get, patch, post, segment } from "./request-helpers";

export const WIDGET_BUBBLE_TYPES = ["TODO", "SCHEDULE", "TIMER", "MEMO", "CHAT", "AGENT", "RESOURCE", "ALERT"] as const;
export type WidgetBubbleType = (typeof WIDGET_BUBBLE_TYPES)[number];

type Headers = Record<string, string> | undefined;
const using = (headers: Headers) => (headers ? { headers } : {});

export const widgetApi = {
  getContext: (headers?: Headers) => get("/api/widget/context", using(headers)),
  updateContext: (selectedRoomId: string | null, headers?: Headers) => patch("/api/widget/context", { selectedRoomId }, using(headers)),
  getSettings: (headers?: Headers) => get("/api/widget/settings", using(headers)),
  updateSettings: (input: Record<string, unknown>, headers?: Headers) => patch("/api/widget/settings", input, using(headers)),
  getSummary: (selectedRoomId?: string | null, headers?: Headers) => get(`/api/widget/summary${buildQuery({ selectedRoomId })}`, using(headers)),
  updateItemState: (itemId: string, input: Record<string, unknown>, headers?: Headers) =>
    patch(`/api/widget/items/${segment(itemId)}/state`, input, using(headers)),
  // Each item is asked for once; with nothing to ask there is nothing to send.
  async getItemStates(itemIds: readonly string[], headers?: Headers): Promise<unknown[]> {
    const unique = [...new Set(itemIds)];
    if (!unique.length) return [];
    return get(`/api/widget/items/states${buildQuery({ itemIds: unique })}`, using(headers));
  },
  saveUsageSummary: (input: Record<string, unknown>, headers?: Headers) => post("/api/widget/usage-summaries", input, using(headers)),
  getTodayUsageSummary: (headers?: Headers) => get("/api/widget/usage-summaries/today", using(headers)),
};
