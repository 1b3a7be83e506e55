// The unread notifications an alert bubble lists, each with the title of the resource or job it is
// about. Titles and job details are read once per id for the page's life.
import { isUnreadNotificationInboxItem } from "../../notifications/notification-format";
import type { WidgetServiceRequest } from "../service";
import { itemsOf } from "./paging";

type Item = Record<string, any>;

export interface NotificationMemory {
  resourceTitles: Map<string, string | null>;
  jobDetails: Map<string, { jobType: string | null; resourceTitle: string | null } | null>;
}

export function createNotificationMemory(): NotificationMemory {
  return { resourceTitles: new Map(), jobDetails: new Map() };
}

const SCAN_LIMIT = 20;

export async function scanUnreadNotifications(
  request: WidgetServiceRequest,
  pageLimit: number,
  isUnread: (notification: Item) => boolean = isUnreadNotificationInboxItem,
): Promise<Item[]> {
  const kept: Item[] = [];
  const seen = new Set<string>();
  for (let page = 0; pageLimit <= 0 || page < pageLimit; page += 1) {
    const answer = await request("GET", "/api/notifications", { query: { page, size: SCAN_LIMIT, status: "UNREAD" } });
    const items = itemsOf(answer);
    for (const item of items) {
      const id = String(item?.id ?? "");
      if (!id || seen.has(id) || !isUnread(item)) continue;
      seen.add(id);
      kept.push(item);
      if (kept.length >= SCAN_LIMIT) return kept;
    }
    const hasNext = (answer as { hasNext?: unknown } | null)?.hasNext === true;
    if (items.length === 0 || !hasNext) break;
  }
  return kept;
}

async function resourceTitle(request: WidgetServiceRequest, memory: NotificationMemory, id: string): Promise<string | null> {
  if (memory.resourceTitles.has(id)) return memory.resourceTitles.get(id) ?? null;
  let title: string | null = null;
  try {
    const resource = (await request("GET", `/api/resources/${encodeURIComponent(id)}`)) as Item | null;
    title = resource?.title || resource?.currentVersion?.originalName || null;
  } catch {
    title = null;
  }
  memory.resourceTitles.set(id, title);
  return title;
}

export async function enrichNotifications(request: WidgetServiceRequest, memory: NotificationMemory, items: Item[]): Promise<Item[]> {
  return Promise.all(
    items.map(async (item) => {
      const sourceId = item.sourceId ? String(item.sourceId) : null;
      if (!sourceId) return item;
      if (item.sourceType === "COMMENT" || item.sourceType === "RESOURCE")
        return { ...item, resourceTitle: await resourceTitle(request, memory, sourceId) };
      if (item.sourceType !== "AGENT") return item;
      if (!memory.jobDetails.has(sourceId)) {
        try {
          const job = (await request("GET", `/api/agent-jobs/${encodeURIComponent(sourceId)}`)) as Item | null;
          const jobResource = job?.resourceId ? await resourceTitle(request, memory, String(job.resourceId)) : null;
          memory.jobDetails.set(sourceId, { jobType: job?.jobType ?? null, resourceTitle: jobResource });
        } catch {
          memory.jobDetails.set(sourceId, null);
        }
      }
      const details = memory.jobDetails.get(sourceId);
      return details ? { ...item, ...details } : item;
    }),
  );
}
