// The settings page's routes: the widget bubbles the service keeps, today's activity as the desktop
// reports it (a posted record shows in today's list and can be deleted), and the calendar connection.
const BUBBLE_TYPES = ["TODO", "SCHEDULE", "TIMER", "MEMO", "CHAT", "AGENT", "RESOURCE", "ALERT"];

export function settingsRoutes(data) {
  const bubbles = BUBBLE_TYPES.map((bubbleType, index) => ({
    id: `bubble-${bubbleType.toLowerCase()}`,
    bubbleType,
    enabled: index < 3,
    minimized: false,
    ghostMode: false,
    opacity: 1,
  }));
  // Shared with the dashboard's sample of today, when its routes made one.
  const activities = (data.todayActivities ??= []);
  let calendarConnected = false;
  let nextActivity = activities.length + 1;
  return [
    ["GET", "/api/widget/settings", () => ({ bubbles })],
    ["PATCH", "/api/widget/settings", ({ body }) => {
      for (const change of body?.bubbles ?? []) {
        const found = bubbles.find((bubble) => bubble.bubbleType === change.bubbleType);
        if (found) Object.assign(found, change);
      }
      return { bubbles };
    }],
    ["POST", "/api/activity/current-app", ({ body }) => {
      const now = new Date().toISOString();
      const record = {
        id: `activity-${nextActivity++}`,
        appName: body?.appName ?? null,
        windowTitle: body?.windowTitle ?? null,
        roomId: body?.roomId ?? null,
        durationSeconds: body?.durationSeconds ?? null,
        startedAt: body?.startedAt ?? now,
        endedAt: body?.endedAt ?? now,
        createdAt: now,
        localActivityId: body?.localActivityId ?? null,
      };
      activities.push(record);
      return record;
    }],
    ["GET", "/api/activity/today", () => activities],
    ["DELETE", "/api/activity/:activityId", ({ params }) => {
      const at = activities.findIndex((record) => record.id === params.activityId);
      if (at < 0) return { status: 404, error: { code: "ACTIVITY_404", message: "No such activity" } };
      activities.splice(at, 1);
      return null;
    }],
    ["GET", "/api/calendar/google/connection", () => ({ connected: calendarConnected, email: calendarConnected ? data.user.email : null })],
    ["DELETE", "/api/calendar/google/connection", () => {
      calendarConnected = false;
      return null;
    }],
    ["POST", "/api/calendar/google/callback", () => {
      calendarConnected = true;
      return { connected: true, status: "ACTIVE" };
    }],
  ];
}
