// The keys the pages keep in browser storage. localStorage is shared by every window of the
// origin; sessionStorage is per window.
export const STORAGE_KEYS = {
  authSession: "teroa-auth-session",
  locale: "teroa-locale",
  theme: "teroa-theme",
  dashboardBoard: "teroa.dashboard.board.v2",
  onboarding: "teroa.onboarding.v1",
  widgetPrefPrefix: "teroa:widget-pref",
  voiceStore: "teroa:voice-store",
  roomCalendarAutoPushPrefix: "teroa.room-calendar-auto-push:",
} as const;

export function widgetPreferenceKey(cacheKey: string, kind: string): string {
  return `${STORAGE_KEYS.widgetPrefPrefix}:${cacheKey}:${kind}`;
}

export function lastWidgetPreferenceKey(kind: string): string {
  return `${STORAGE_KEYS.widgetPrefPrefix}:last:${kind}`;
}

export function roomCalendarAutoPushKey(roomId: string): string {
  return STORAGE_KEYS.roomCalendarAutoPushPrefix + roomId;
}

// Channels between windows of the origin.
export const BROADCAST_CHANNELS = {
  voiceStoreSync: "teroa:voice-store-sync",
  widgetPreference: "teroa-widget-pref",
  pomodoroEndingSound: "teroa:pomodoro-ending-sound",
} as const;
