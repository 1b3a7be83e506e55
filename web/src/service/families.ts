// The service families, and the narrow views that the sign-in, the active room and the presence
// check use.
import { apiRequest } from "./api-client";
import { calendarApi } from "./families/calendar-api";
import { widgetApi } from "./families/widget-api";

export * from "./families/index";

export const widgetContextApi = {
  getContext: () => widgetApi.getContext(),
  updateContext: (selectedRoomId: string | null) => widgetApi.updateContext(selectedRoomId),
};

export const calendarConnectApi = {
  getConnectUrl: calendarApi.getConnectUrl,
  callback: calendarApi.callback,
};

export const presenceApi = {
  desktopActive: () => apiRequest<{ active: boolean }>("/api/presence/desktop-active"),
};
