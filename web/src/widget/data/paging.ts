// The service's list answers: a bare list or a page {items, hasNext}.
import type { QueryValue, WidgetServiceRequest } from "../service";

type Item = Record<string, any>;

export function itemsOf(answer: unknown): Item[] {
  if (Array.isArray(answer)) return answer as Item[];
  const record = answer as { items?: unknown; content?: unknown } | null;
  if (Array.isArray(record?.items)) return record.items as Item[];
  if (Array.isArray(record?.content)) return record.content as Item[];
  return [];
}

export const FULL_PAGE_SIZE = 100;

// One page of `pageSize` when it is above 0, else every page of 100 until the last.
export async function readPages(
  request: WidgetServiceRequest,
  path: string,
  query: Record<string, QueryValue>,
  pageSize: number,
): Promise<Item[]> {
  if (pageSize > 0) return itemsOf(await request("GET", path, { query: { ...query, page: 0, size: pageSize } }));
  const all: Item[] = [];
  for (let page = 0; ; page += 1) {
    const answer = await request("GET", path, { query: { ...query, page, size: FULL_PAGE_SIZE } });
    const items = itemsOf(answer);
    all.push(...items);
    if ((answer as { hasNext?: unknown } | null)?.hasNext !== true || items.length === 0) return all;
  }
}
