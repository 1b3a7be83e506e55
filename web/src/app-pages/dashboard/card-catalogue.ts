// The cards a home board can hold, in catalogue order.
export type CardCategory = "info" | "work" | "time" | "agent";
export type CardSize = "S" | "M" | "L";

export interface CardDefinition {
  id: string;
  category: CardCategory;
  size: CardSize;
  // Whether the card can be bound to one project room.
  roomScoped: boolean;
  titleKey: string;
}

const card = (id: string, category: CardCategory, size: CardSize, roomScoped: boolean, titleKey: string): CardDefinition => ({
  id,
  category,
  size,
  roomScoped,
  titleKey,
});

export const CARD_CATALOGUE: readonly CardDefinition[] = [
  card("today-summary", "info", "L", false, "dashboard.card.todaySummary.title"),
  card("today-todos", "work", "M", true, "dashboard.card.todayTodos.title"),
  card("schedule", "time", "M", true, "dashboard.card.schedule.title"),
  card("room-progress", "work", "M", true, "dashboard.card.roomProgress.title"),
  card("focus-stats", "time", "M", true, "dashboard.card.focusStats.title"),
  card("agent-queue", "agent", "S", false, "dashboard.card.agentQueue.title"),
  card("recent-resources", "info", "M", true, "dashboard.card.recentResources.title"),
  card("quick-memo", "work", "M", true, "dashboard.card.quickMemo.title"),
  card("project-rooms", "work", "M", false, "dashboard.card.projectRooms.title"),
  card("upcoming-deadlines", "work", "M", true, "dashboard.card.upcomingDeadlines.title"),
  card("pending-approval", "agent", "M", false, "dashboard.card.pendingApproval.title"),
  card("notifications", "info", "M", false, "dashboard.card.notifications.title"),
  card("activity-heatmap", "time", "L", false, "dashboard.card.activityHeatmap.title"),
];

export const DEFAULT_BOARD_IDS: readonly string[] = CARD_CATALOGUE.slice(0, 8).map((item) => item.id);

export function cardById(id: string): CardDefinition | undefined {
  return CARD_CATALOGUE.find((item) => item.id === id);
}
