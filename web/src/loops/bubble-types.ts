// The bubble types as the pages name them (lower case) and as the service names them (upper case).
// Only these eight are ever sent to the service; the bar and the menu stay local.
export const WIDGET_BUBBLE_TYPES = ["todo", "schedule", "timer", "memo", "chat", "agent", "resource", "alert"] as const;
export type LocalWidgetBubbleType = (typeof WIDGET_BUBBLE_TYPES)[number];

const BACKEND_TYPES = new Set<string>(WIDGET_BUBBLE_TYPES.map((type) => type.toUpperCase()));

export function isBackendWidgetBubbleType(value: unknown): boolean {
  return typeof value === "string" && BACKEND_TYPES.has(value);
}

export function isSyncableWidgetBubbleType(value: unknown): value is LocalWidgetBubbleType {
  return typeof value === "string" && (WIDGET_BUBBLE_TYPES as readonly string[]).includes(value);
}

export function toApiWidgetBubbleType(type: LocalWidgetBubbleType): string {
  return type.toUpperCase();
}

export function toLocalWidgetBubbleType(type: string): LocalWidgetBubbleType | null {
  const lower = type.toLowerCase();
  return isBackendWidgetBubbleType(type) && isSyncableWidgetBubbleType(lower) ? lower : null;
}
