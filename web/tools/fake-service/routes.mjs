// The fake service's default replies, by family. Each route is [method, path pattern, reply]; a
// pattern's ":name" segment matches one path segment. A reply function gets ({ params, query,
// body, data }) and returns the envelope's data, { status, error } for a failure, or { raw: { status,
// headers, body } } for the downloads that come outside the envelope.
import { pagesBRoutes } from "./routes-pages-b.mjs";
import { resourcesDetailRoutes } from "./routes-resources-detail.mjs";
import { chatRoutes } from "./routes-chat.mjs";
import { chatPeopleRoutes } from "./routes-chat-people.mjs";
import { timerRoutes } from "./routes-timer.mjs";
import { pagesARoutes } from "./routes-pages-a.mjs";
import { settingsRoutes } from "./routes-settings.mjs";
import { loopsRoutes } from "./routes-loops.mjs";
import { panelsRoutes } from "./routes-panels.mjs";

export function defaultRoutes(data) {
  // An area's own routes (files routes-<area>.mjs) go first: the first matching route answers.
  return [
    ...chatPeopleRoutes(data),
    ...resourcesDetailRoutes(data),
    ...chatRoutes(data),
    ...timerRoutes(data),
    ...pagesARoutes(data),
    ...pagesBRoutes(data),
    ...settingsRoutes(data),
    ...loopsRoutes(data),
    ...panelsRoutes(data),
    ...baseRoutes(data),
  ];
}

function baseRoutes(data) {
  const { page } = data;
  const ok = (value) => () => value;
  const echo = ({ body }) => ({ id: `new-${Date.now()}`, ...(body && typeof body === "object" ? body : {}) });
  return [
    // auth
    ["GET", "/api/auth/google/authorize", ({ query }) => ({
      authorizeUrl: `https://accounts.google.com/o/oauth2/v2/auth?client_id=fake-client&redirect_uri=${encodeURIComponent(query.get("redirectUri") ?? "")}&state=${encodeURIComponent(query.get("state") ?? "")}`,
    })],
    // Google's side of a sign-in, for the program's sample opener (built only against a service on
    // this machine): the browser's redirect back to the loopback listener, with a code the callback
    // below takes.
    ["GET", "/o/oauth2/v2/auth", ({ query }) => {
      const back = URL.canParse(query.get("redirect_uri") ?? "") ? new URL(query.get("redirect_uri")) : null;
      if (!back || back.protocol !== "http:" || back.hostname !== "127.0.0.1" || back.username || back.password)
        return { status: 400, error: { code: "BAD_REDIRECT", message: "redirect_uri must be a loopback address" } };
      back.searchParams.set("code", "sample-code");
      if (query.has("state")) back.searchParams.set("state", query.get("state"));
      return { raw: { status: 302, headers: { Location: back.href }, body: "" } };
    }],
    ["POST", "/api/auth/google/callback", () => data.session()],
    ["POST", "/api/auth/refresh", () => data.session()],
    ["POST", "/api/auth/logout", ok(null)],
    // me
    ["GET", "/api/me", () => data.user],
    ["PATCH", "/api/me", ({ body }) => Object.assign(data.user, body)],
    ["DELETE", "/api/me", ok(null)],
    ["GET", "/api/me/preferences", ok({ locale: "ko", theme: "system" })],
    ["PATCH", "/api/me/preferences", echo],
    ["GET", "/api/me/notification-preferences", ok({ desktopEnabled: true, soundEnabled: true })],
    ["PATCH", "/api/me/notification-preferences", echo],
    ["GET", "/api/me/privacy-consents", () => data.privacyConsents],
    ["PATCH", "/api/me/privacy-consents", ({ body }) => {
      for (const given of body?.items ?? []) {
        const found = data.privacyConsents.items.find((item) => item.consentType === given.consentType);
        if (found) found.enabled = Boolean(given.enabled);
        else data.privacyConsents.items.push({ consentType: given.consentType, enabled: Boolean(given.enabled) });
      }
      return data.privacyConsents;
    }],
    ["GET", "/api/me/invitations", ok([])],
    // invitations
    ["PATCH", "/api/invitations/:id/accept", ok(null)],
    ["PATCH", "/api/invitations/:id/cancel", ok(null)],
    // project rooms
    ["GET", "/api/project-rooms", () => page([data.room])],
    ["POST", "/api/project-rooms", echo],
    ["GET", "/api/project-rooms/:roomId", () => data.room],
    ["PATCH", "/api/project-rooms/:roomId", ({ body }) => Object.assign(data.room, body)],
    ["DELETE", "/api/project-rooms/:roomId", ok(null)],
    ["PATCH", "/api/project-rooms/:roomId/payment", ok(null)],
    ["GET", "/api/project-rooms/:roomId/members", () => [{ userId: data.user.id, name: data.user.name, role: "OWNER" }]],
    ["PATCH", "/api/project-rooms/:roomId/members/:userId", ok(null)],
    ["DELETE", "/api/project-rooms/:roomId/members/:userId", ok(null)],
    ["GET", "/api/project-rooms/:roomId/invitations", ok([])],
    ["POST", "/api/project-rooms/:roomId/invitations", echo],
    ["POST", "/api/project-rooms/:roomId/contract-documents", echo],
    ["GET", "/api/project-rooms/:roomId/events", ok([])],
    // tasks
    ["GET", "/api/tasks", () => page(data.tasks)],
    ["POST", "/api/tasks", echo],
    ["PATCH", "/api/tasks/:taskId", echo],
    ["DELETE", "/api/tasks/:taskId", ok(null)],
    ["GET", "/api/project-rooms/:roomId/tasks", ({ params }) => page(data.tasks.filter((task) => task.roomId === params.roomId))],
    ["POST", "/api/project-rooms/:roomId/tasks", echo],
    // wbs items
    ["GET", "/api/project-rooms/:roomId/wbs-board", ok({ columns: [], items: [] })],
    ["GET", "/api/project-rooms/:roomId/wbs-items", ok([])],
    ["POST", "/api/project-rooms/:roomId/wbs-items", echo],
    ["PATCH", "/api/project-rooms/:roomId/wbs-items/reorder", ok(null)],
    ["PATCH", "/api/wbs-items/:itemId", echo],
    ["DELETE", "/api/wbs-items/:itemId", ok(null)],
    // memos
    ["GET", "/api/memos", () => page(data.memos)],
    ["POST", "/api/memos", echo],
    ["PATCH", "/api/memos/:memoId", echo],
    ["DELETE", "/api/memos/:memoId", ok(null)],
    ["GET", "/api/project-rooms/:roomId/memos", () => page([])],
    ["POST", "/api/project-rooms/:roomId/memos", echo],
    // schedules and calendar
    ["GET", "/api/schedules", () => page(data.schedules)],
    ["POST", "/api/schedules", echo],
    ["PATCH", "/api/schedules/:scheduleId", echo],
    ["DELETE", "/api/schedules/:scheduleId", ok(null)],
    ["GET", "/api/calendar/google/connect", ok({ authorizeUrl: "https://accounts.google.com/o/oauth2/v2/auth?client_id=fake-client" })],
    ["POST", "/api/calendar/google/callback", ok(null)],
    ["GET", "/api/calendar/google/connection", ok({ connected: false })],
    ["DELETE", "/api/calendar/google/connection", ok(null)],
    ["GET", "/api/calendar/google/calendars", ok([])],
    ["GET", "/api/calendar/rooms/:roomId/calendar", ok(null)],
    ["GET", "/api/calendar/groups", ok([])],
    ["POST", "/api/calendar/sync", ok(null)],
    ["POST", "/api/calendar/push-unsynced", ok(null)],
    ["GET", "/api/calendar/events", () => page([])],
    ["POST", "/api/calendar/events", echo],
    ["PATCH", "/api/calendar/events/:eventId", echo],
    ["DELETE", "/api/calendar/events/:eventId", ok(null)],
    // resources and storage
    ["GET", "/api/resources", () => page(data.resources)],
    ["GET", "/api/project-rooms/:roomId/resources", () => page([])],
    ["POST", "/api/resources", echo],
    ["GET", "/api/resources/:resourceId", () => data.resources[0]],
    ["PATCH", "/api/resources/:resourceId", echo],
    ["DELETE", "/api/resources/:resourceId", ok(null)],
    ["GET", "/api/resources/:resourceId/download-url", ok({ url: "" })],
    ["GET", "/api/resources/:resourceId/summary", ok({ summary: "" })],
    ["GET", "/api/resources/:resourceId/ai-document", ok(null)],
    ["GET", "/api/resources/:resourceId/related", ok([])],
    ["GET", "/api/resources/:resourceId/versions", ok([])],
    ["POST", "/api/resources/:resourceId/versions", echo],
    ["GET", "/api/resources/:resourceId/comments", ok([])],
    ["POST", "/api/resources/:resourceId/comments", echo],
    ["PATCH", "/api/resource-comments/:commentId", echo],
    ["DELETE", "/api/resource-comments/:commentId", ok(null)],
    ["GET", "/api/resources/:resourceId/file", ({ params }) => ({
      raw: { headers: { "Content-Type": "text/plain;charset=UTF-8" }, body: `Sample file ${params.resourceId}\n` },
    })],
    ["GET", "/api/storage/usage", ok({ limitBytes: 1073741824, usedBytes: 120 })],
    // ai, agent jobs, agent
    ...["analyze-resource", "generate-requirements", "generate-tasks", "generate-wbs", "generate-questions", "review-contract-documents", "search-resource", "draft-document", "summarize-day"].map(
      (name) => ["POST", `/api/ai/${name}`, () => ({ jobId: `job-${name}`, status: "QUEUED" })],
    ),
    ["GET", "/api/agent-jobs/:jobId", ({ params }) => ({ id: params.jobId, status: "SUCCEEDED" })],
    ["GET", "/api/agent-jobs/:jobId/events", ok([])],
    ["GET", "/api/agent/suggestions", ok([])],
    ["PATCH", "/api/agent/suggestions/:suggestionId", echo],
    ["GET", "/api/project-rooms/:roomId/agent/suggestions", ok([])],
    ["GET", "/api/project-rooms/:roomId/agent/confirmation-items", ok([])],
    ["GET", "/api/project-rooms/:roomId/agent/confirmed-requirements", ok([])],
    ["GET", "/api/project-rooms/:roomId/agent/contract-references", ok([])],
    ["POST", "/api/project-rooms/:roomId/agent/commands", ok({ reply: "This is the fake service's sample answer." })],
    ["GET", "/api/project-rooms/:roomId/memory-summaries", ok([])],
    ["POST", "/api/project-rooms/:roomId/memory-summaries", echo],
    ["GET", "/api/project-rooms/:roomId/ai-documents", ok([])],
    ["GET", "/api/daily-summaries", ok([])],
    ["PATCH", "/api/daily-summaries/:summaryId", echo],
    ["GET", "/api/generated-documents", ok([])],
    ["GET", "/api/generated-documents/:documentId", ({ params }) => ({ id: params.documentId, title: "Sample document" })],
    ["DELETE", "/api/generated-documents/:documentId", ok(null)],
    ["GET", "/api/generated-documents/:documentId/export", ({ params }) => ({
      raw: {
        headers: {
          "Content-Type": "text/markdown;charset=UTF-8",
          "Content-Disposition": `attachment; filename*=UTF-8''${encodeURIComponent(`${params.documentId}.md`)}`,
        },
        body: "# Sample document\n",
      },
    })],
    ["GET", "/api/project-rooms/:roomId/generated-documents", ok([])],
    ["POST", "/api/personal/agent/commands", ok({ reply: "This is the fake service's sample answer." })],
    // chat and friends
    ["GET", "/api/chat/rooms", () => page(data.chatRooms)],
    ["POST", "/api/chat/direct-rooms", echo],
    ["POST", "/api/chat/group-rooms", echo],
    ["POST", "/api/project-rooms/:roomId/chat-room", echo],
    ["POST", "/api/chat/rooms/:chatRoomId/members", ok(null)],
    ["GET", "/api/chat/rooms/:chatRoomId/messages", () => data.messages],
    ["POST", "/api/chat/rooms/:chatRoomId/messages", ({ body }) => ({ ...body, id: `message-${Date.now()}`, sequence: data.messages.length + 1 })],
    ["PATCH", "/api/chat/rooms/:chatRoomId/read", ok(null)],
    ["POST", "/api/chat/rooms/:chatRoomId/leave", ok(null)],
    ["GET", "/api/friends", () => data.friends],
    ["GET", "/api/friends/search", ({ query }) => {
      const found = data.friends.find((friend) => friend.teroaId === query.get("teroaId"));
      return found ?? { status: 404, error: { code: "USER_404_001", message: "No such user" } };
    }],
    ["DELETE", "/api/friends/:userId", ok(null)],
    ["GET", "/api/friend-requests", ok([])],
    ["POST", "/api/friend-requests", echo],
    ["PATCH", "/api/friend-requests/:requestId/accept", ok(null)],
    ["PATCH", "/api/friend-requests/:requestId/reject", ok(null)],
    // notifications and voice
    ["GET", "/api/notifications", () => page(data.notifications)],
    ["PATCH", "/api/notifications/read-all", ok(null)],
    ["PATCH", "/api/notifications/archive-all", ok(null)],
    ["PATCH", "/api/notifications/:id/read", ok(null)],
    ["PATCH", "/api/notifications/:id/archive", ok(null)],
    ["POST", "/api/voice/rooms", echo],
    ["GET", "/api/voice/rooms", ok([])],
    ["GET", "/api/voice/rooms/:voiceRoomId", ({ params }) => ({ id: params.voiceRoomId, status: "ENDED" })],
    ["POST", "/api/voice/rooms/:voiceRoomId/token", ok({ serverUrl: "", token: "" })],
    ["PATCH", "/api/voice/rooms/:voiceRoomId/mic", ok(null)],
    ...["leave", "decline", "end"].map((name) => ["PATCH", `/api/voice/rooms/:voiceRoomId/${name}`, ok(null)]),
    // time logs, widget, activity, local files, dashboard, presence
    ["POST", "/api/time-logs/start", ({ body }) => ({ id: `time-log-${Date.now()}`, status: "RUNNING", ...body })],
    ...["pause", "resume", "stop", "heartbeat"].map((name) => ["PATCH", `/api/time-logs/:timeLogId/${name}`, ok(null)]),
    ["GET", "/api/widget/context", ok({ selectedRoomId: null })],
    ["PATCH", "/api/widget/context", echo],
    ["GET", "/api/widget/settings", ok({})],
    ["PATCH", "/api/widget/settings", echo],
    ["GET", "/api/widget/summary", ({ query }) => ({
      context: { mode: query.get("selectedRoomId") ? "ROOM" : "PERSONAL", selectedRoomId: query.get("selectedRoomId") ?? null },
      bubbles: [],
      tasks: data.tasks,
      schedules: data.schedules,
      agentSuggestionSummary: [],
      runningTimer: null,
      unreadNotificationCount: data.notifications.length,
    })],
    ["PATCH", "/api/widget/items/:itemId/state", echo],
    ["GET", "/api/widget/items/states", ok([])],
    ["POST", "/api/widget/usage-summaries", echo],
    ["GET", "/api/widget/usage-summaries/today", ok([])],
    ["POST", "/api/activity/current-app", echo],
    ["GET", "/api/activity/today", ok([])],
    ["GET", "/api/activity/logs", ok([])],
    ["DELETE", "/api/activity/:activityId", ok(null)],
    ["POST", "/api/local-file-events/sync", ok({ items: [] })],
    ["POST", "/api/local-file-analyses", ok({ items: [] })],
    ["GET", "/api/dashboard/work", ok({})],
    ["GET", "/api/dashboard/tasks", () => page(data.tasks)],
    ["GET", "/api/dashboard/activity-heatmap", ok([])],
    ["GET", "/api/presence/desktop-active", ok({ active: true })],
  ];
}

export function matchPattern(pattern, path) {
  const want = pattern.split("/");
  const have = path.split("/");
  if (want.length !== have.length) return null;
  const params = {};
  for (let i = 0; i < want.length; i += 1) {
    if (want[i].startsWith(":")) params[want[i].slice(1)] = decodeURIComponent(have[i]);
    else if (want[i] !== have[i]) return null;
  }
  return params;
}
