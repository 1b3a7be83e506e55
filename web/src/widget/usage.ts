// What the user does in a widget window, recorded in the shell for the daily roll-ups. Only inside
// the shell; a failure is ignored.
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";

export interface WidgetUsageEvent {
  eventType: string;
  bubbleType: string;
  itemId?: string | null;
  itemType?: string | null;
}

export function recordWidgetUsage(event: WidgetUsageEvent): void {
  if (!isTauriRuntime()) return;
  const record: Record<string, unknown> = { bubbleType: event.bubbleType, eventType: event.eventType, occurredAt: new Date().toISOString() };
  if (event.itemId) record.itemId = event.itemId;
  if (event.itemType) record.itemType = event.itemType;
  tauriCommands.recordWidgetUsageEvent(record).catch(() => {});
}
