// What a widget window shows, read from its address, and the room scope the page works in.
export const desktopWidgetBubbleTypes = ["todo", "schedule", "timer", "resource", "memo", "chat", "agent", "alert"] as const;

export type WidgetBubbleType = (typeof desktopWidgetBubbleTypes)[number];
export type WidgetBubbleKey = WidgetBubbleType | "bar" | "menu";
export type WidgetMode = "DEFAULT" | "GHOST" | "MINIMIZED" | "TRANSLUCENT";

export interface WidgetQuery {
  bubble: WidgetBubbleKey;
  mode: WidgetMode;
  roomId: string | null;
  windowId: string | null;
  qaAllWidgets: boolean;
}

export interface WidgetScope {
  mode: "ROOM" | "PERSONAL";
  selectedRoomId: string | null;
}

export function isWidgetBubbleType(value: unknown): value is WidgetBubbleType {
  return typeof value === "string" && (desktopWidgetBubbleTypes as readonly string[]).includes(value);
}

const requestedModes: readonly string[] = ["GHOST", "MINIMIZED", "TRANSLUCENT"];

export function parseWidgetQuery(search: string): WidgetQuery {
  const params = new URLSearchParams(search);
  const bubble = params.get("bubble");
  const mode = params.get("mode");
  return {
    bubble: bubble === "bar" || bubble === "menu" || isWidgetBubbleType(bubble) ? bubble : "todo",
    mode: mode !== null && requestedModes.includes(mode) ? (mode as WidgetMode) : "DEFAULT",
    roomId: params.get("roomId"),
    windowId: params.get("windowId"),
    qaAllWidgets: params.get("qaAllWidgets") === "1",
  };
}

export function scopeFromRoomId(roomId: unknown): WidgetScope {
  const trimmed = typeof roomId === "string" ? roomId.trim() : "";
  return trimmed ? { mode: "ROOM", selectedRoomId: trimmed } : { mode: "PERSONAL", selectedRoomId: null };
}

export function currentRoomOf(scope: WidgetScope | null, query: WidgetQuery): string | null {
  return scope ? scope.selectedRoomId : query.roomId;
}

// The service's name of a bubble type.
export function serviceBubbleType(type: WidgetBubbleType): string {
  return type.toUpperCase();
}
