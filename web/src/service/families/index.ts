// The wrapper of every service family, one file each.
export { activityApi } from "./activity-api";
export { agentApi } from "./agent-api";
export { calendarApi } from "./calendar-api";
export { chatApi } from "./chat-api";
export { friendApi } from "./friend-api";
export { localFileAnalysisApi } from "./local-file-analysis-api";
export { managedFolderApi } from "./managed-folder-api";
export { notificationApi } from "./notification-api";
export { projectRoomApi } from "./project-room-api";
export { resourcesApi } from "./resources-api";
export { timerApi } from "./timer-api";
export { todoApi } from "./todo-api";
export { voiceApi } from "./voice-api";
export { wbsApi } from "./wbs-api";
export { WIDGET_BUBBLE_TYPES, widgetApi } from "./widget-api";
