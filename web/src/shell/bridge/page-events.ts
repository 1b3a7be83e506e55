// Events that stay inside one page, dispatched on its window.
export const DATA_CHANGED_EVENT = "teroa:data-changed";
export const USER_UPDATED_EVENT = "teroa:user-updated";

export type DataDomain =
  | "agent"
  | "chat"
  | "friend"
  | "memo"
  | "notification"
  | "project-room"
  | "resource"
  | "schedule"
  | "timer"
  | "todo";

export interface DataChangedDetail {
  domain: string;
  source?: string;
}

export function notifyDataChanged(domain: string, options: { source?: string } = {}): void {
  const detail: DataChangedDetail = options.source === undefined ? { domain } : { domain, source: options.source };
  window.dispatchEvent(new CustomEvent(DATA_CHANGED_EVENT, { detail }));
}

export function notifyUserUpdated(user: unknown): void {
  window.dispatchEvent(new CustomEvent(USER_UPDATED_EVENT, { detail: { user } }));
}

export function readUserUpdatedDetail(event: Event): unknown {
  const detail = (event as CustomEvent<{ user?: unknown } | null>).detail;
  return detail?.user ?? null;
}
