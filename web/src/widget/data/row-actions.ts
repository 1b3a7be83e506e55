// What a bubble's row controls do: change the row's item state, hand the row to the main window,
// download what it names.
import { serviceBubbleType, type WidgetBubbleType } from "../query";
import type { WidgetServiceRequest } from "../service";
import type { WidgetBubbleRow, WidgetItemState } from "./types";
import { isServiceItemId, itemTypeOfRow } from "./types";

export interface UsageRecord {
  eventType: string;
  bubbleType: string;
  itemId?: string;
  itemType?: string;
}

export interface ItemStateChangeDeps {
  request: WidgetServiceRequest;
  recordUsage: (record: UsageRecord) => void;
  // Raises the page's own counter of the domain and tells the other windows.
  announce: (domain: "notification" | "todo" | "agent") => void;
  // Keeps the state as the page's local override and applies it to the bubble at once.
  applyLocally: (rowId: string, state: WidgetItemState) => void;
}

export function stateIdOf(row: WidgetBubbleRow): string | null {
  return row.stateId || (isServiceItemId(row.id) ? row.id : null);
}

// Resolves when the change has been applied; rejects, without applying, when an awaited call fails.
export async function changeRowItemState(
  deps: ItemStateChangeDeps,
  bubble: WidgetBubbleType,
  row: WidgetBubbleRow,
  state: WidgetItemState,
): Promise<void> {
  const itemType = itemTypeOfRow(row);
  deps.recordUsage({ eventType: `item:${state.toLowerCase()}`, bubbleType: bubble, itemId: row.id, itemType });
  const stateId = stateIdOf(row);
  const sendState = (bubbleType: string) =>
    deps.request("PATCH", `/api/widget/items/${encodeURIComponent(stateId!)}/state`, {
      body: { bubbleType, itemId: stateId, itemType, state },
    });

  if (bubble === "alert") {
    const id = encodeURIComponent(row.id);
    if (state === "CONFIRMED") await deps.request("PATCH", `/api/notifications/${id}/read`);
    if (state === "HIDDEN") await deps.request("PATCH", `/api/notifications/${id}/archive`);
    if (stateId) sendState("ALERT").catch(() => {});
    deps.announce("notification");
    deps.applyLocally(row.id, state);
    return;
  }

  if (stateId) {
    await sendState(serviceBubbleType(bubble));
    if (state === "CONFIRMED" && bubble === "todo" && row.kind === "task") {
      await deps.request("PATCH", `/api/tasks/${encodeURIComponent(row.id)}`, { body: { status: row.checked ? "TODO" : "DONE" } });
      deps.announce("todo");
    } else if (state === "CONFIRMED" && bubble === "agent" && row.kind === "agent") {
      await deps.request("PATCH", `/api/agent/suggestions/${encodeURIComponent(row.id)}`, { body: { action: "APPROVE" } });
      deps.announce("agent");
    }
  }
  deps.applyLocally(row.id, state);
}

export interface HandoffDeps {
  inShell: boolean;
  currentRoomId: string | null;
  openChatWidget: (options: { eventType: string; roomId: string | null }) => Promise<boolean>;
  openMainWindowRoute: (route: string) => Promise<unknown>;
  openInBrowserTab: (url: string) => void;
  recordUsage: (record: UsageRecord) => void;
}

export async function handOffRow(deps: HandoffDeps, bubble: WidgetBubbleType, row: WidgetBubbleRow): Promise<void> {
  const route = row.handoffUrl?.trim();
  if (!route) return;
  if (!deps.inShell) {
    deps.openInBrowserTab(route);
    return;
  }
  if (bubble === "chat" && (row.kind === "message" || route.includes("/chat"))) {
    await deps.openChatWidget({ eventType: "handoff:message", roomId: deps.currentRoomId });
    return;
  }
  await deps.openMainWindowRoute(route);
  deps.recordUsage({ eventType: "handoff:open", bubbleType: bubble, itemId: row.id, itemType: itemTypeOfRow(row) });
}

export const EMPTY_DOWNLOAD_URL = "Download URL is empty";

const allowedSchemes = new Set(["http:", "https:", "blob:"]);
const hasScheme = /^[a-z][a-z0-9+.-]*:/i;

// The address of a resource's download. The service's answer is only trusted with the schemes a
// download can use: a "javascript:" or "data:" address would run in the page's origin or open a
// document of the service's choosing, so any other scheme is refused like an empty address.
export function resolveDownloadUrl(answer: unknown, serviceBaseUrl: string): string {
  const record = (answer && typeof answer === "object" ? answer : {}) as { downloadUrl?: unknown; url?: unknown };
  const given = typeof record.downloadUrl === "string" && record.downloadUrl.trim() ? record.downloadUrl : record.url;
  const address = typeof given === "string" ? given.trim() : "";
  if (!address) throw new Error(EMPTY_DOWNLOAD_URL);
  let resolved: URL;
  try {
    resolved = hasScheme.test(address) ? new URL(address) : new URL(address, `${serviceBaseUrl.replace(/\/+$/, "")}/`);
  } catch {
    throw new Error(EMPTY_DOWNLOAD_URL);
  }
  if (!allowedSchemes.has(resolved.protocol)) throw new Error(EMPTY_DOWNLOAD_URL);
  // A blob address keeps its own form; the others are given as parsed.
  return resolved.protocol === "blob:" ? address : resolved.href;
}

export interface DownloadDeps {
  inShell: boolean;
  serviceBaseUrl: string;
  request: WidgetServiceRequest;
  exportGeneratedDocument: (documentId: string) => Promise<{ blob: Blob; fileName: string }>;
  openExternalUrl: (url: string) => Promise<unknown>;
  openInBrowserTab: (url: string) => void;
  recordUsage: (record: UsageRecord) => void;
}

export async function downloadRow(deps: DownloadDeps, row: WidgetBubbleRow): Promise<void> {
  if (row.kind === "document") {
    const { blob, fileName } = await deps.exportGeneratedDocument(row.id);
    const objectUrl = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = objectUrl;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(objectUrl), 1000);
    deps.recordUsage({ eventType: "document:download", bubbleType: "agent", itemId: row.id, itemType: "NOTIFICATION" });
    return;
  }
  const answer = await deps.request("GET", `/api/resources/${encodeURIComponent(row.id)}/download-url`);
  const url = resolveDownloadUrl(answer, deps.serviceBaseUrl);
  if (deps.inShell) await deps.openExternalUrl(url).catch(() => {});
  else deps.openInBrowserTab(url);
  deps.recordUsage({ eventType: "resource:download", bubbleType: "resource", itemId: row.id, itemType: "NOTIFICATION" });
}
