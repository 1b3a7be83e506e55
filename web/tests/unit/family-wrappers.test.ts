import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  activityApi,
  agentApi,
  calendarApi,
  chatApi,
  friendApi,
  localFileAnalysisApi,
  managedFolderApi,
  notificationApi,
  projectRoomApi,
  resourcesApi,
  timerApi,
  todoApi,
  voiceApi,
  wbsApi,
  widgetApi,
} from "@/service/families/index";
import { settingsApi } from "@/service/settings-api";
import { authApi } from "@/service/auth-api";
import { exportGeneratedDocument } from "@/service/document-export";
import { BASE, sessionFor, storeSession } from "./service-fixture";
// @ts-expect-error: the fake service is plain JavaScript without types
import { defaultRoutes, matchPattern } from "../../tools/fake-service/routes.mjs";
// @ts-expect-error: the fake service is plain JavaScript without types
import { sampleData } from "../../tools/fake-service/sample-data.mjs";
// @ts-expect-error: the fake service is plain JavaScript without types
import { startFakeService } from "../../tools/fake-service/server.mjs";

interface Recorded {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: any;
}

// Answers every request with the envelope; a reply per "METHOD path" may be set, else data is null.
function installRecorder(replies: Record<string, { status?: number; data?: unknown; error?: unknown }> = {}) {
  const log: Recorded[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      const parsed = new URL(url);
      const method = String(init.method ?? "GET").toUpperCase();
      const path = parsed.pathname + parsed.search;
      const body = typeof init.body === "string" ? JSON.parse(init.body) : (init.body ?? null);
      log.push({ method, path, headers: { ...((init.headers as Record<string, string>) ?? {}) }, body });
      const reply = replies[`${method} ${path}`] ?? {};
      const envelope = reply.error ? { success: false, error: reply.error } : { success: true, data: reply.data ?? null };
      return new Response(JSON.stringify(envelope), { status: reply.status ?? 200 });
    }),
  );
  return log;
}

let log: Recorded[];
beforeEach(() => {
  window.localStorage.clear();
  log = installRecorder();
});
afterEach(() => vi.unstubAllGlobals());

const file = new Blob(["%PDF"], { type: "application/pdf" });
const upload = () => {
  const form = new FormData();
  form.append("file", file);
  return form;
};

// [operation, call, method, path, body (undefined: none sent), extra headers expected]
type Case = [string, () => Promise<unknown>, string, string, unknown?, Record<string, string>?];

const cases: Case[] = [
  // me, through the settings and room wrappers
  ["settings preferences", () => settingsApi.getPreferences(), "GET", "/api/me/preferences"],
  ["settings preferences update", () => settingsApi.updatePreferences({ theme: "dark" }), "PATCH", "/api/me/preferences", { theme: "dark" }],
  ["settings notification preferences", () => settingsApi.getNotificationPreferences(), "GET", "/api/me/notification-preferences"],
  ["settings notification preferences update", () => settingsApi.updateNotificationPreferences({ soundEnabled: false }), "PATCH", "/api/me/notification-preferences", { soundEnabled: false }],
  ["settings privacy consents", () => settingsApi.getPrivacyConsents(), "GET", "/api/me/privacy-consents"],
  ["settings storage usage", () => settingsApi.getStorageUsage(), "GET", "/api/storage/usage"],
  ["settings storage usage of a room", () => settingsApi.getStorageUsage("r 1"), "GET", "/api/storage/usage?roomId=r%201"],
  ["me", () => authApi.getMe(), "GET", "/api/me"],
  ["my invitations", () => projectRoomApi.listMyInvitations(), "GET", "/api/me/invitations?status=PENDING"],
  ["my accepted invitations", () => projectRoomApi.listMyInvitations("ACCEPTED"), "GET", "/api/me/invitations?status=ACCEPTED"],
  // invitations and project rooms
  ["accept invitation", () => projectRoomApi.acceptInvitation("i1"), "PATCH", "/api/invitations/i1/accept"],
  ["cancel invitation", () => projectRoomApi.cancelInvitation("i1"), "PATCH", "/api/invitations/i1/cancel"],
  ["rooms", () => projectRoomApi.list(), "GET", "/api/project-rooms"],
  ["rooms first page", () => projectRoomApi.listFirstPage(), "GET", "/api/project-rooms?page=0&size=50"],
  ["rooms first page sized", () => projectRoomApi.listFirstPage(10), "GET", "/api/project-rooms?page=0&size=10"],
  ["create room", () => projectRoomApi.create({ name: "A" }), "POST", "/api/project-rooms", { name: "A" }],
  ["room", () => projectRoomApi.get("r/1"), "GET", "/api/project-rooms/r%2F1"],
  ["update room", () => projectRoomApi.update("r1", { name: "B" }), "PATCH", "/api/project-rooms/r1", { name: "B" }],
  ["remove room", () => projectRoomApi.remove("r1"), "DELETE", "/api/project-rooms/r1"],
  ["room payment", () => projectRoomApi.updatePayment("r1", { paid: true }), "PATCH", "/api/project-rooms/r1/payment", { paid: true }],
  ["members", () => projectRoomApi.listMembers("r1"), "GET", "/api/project-rooms/r1/members"],
  ["update member", () => projectRoomApi.updateMember("r1", "u1", { role: "EDITOR" }), "PATCH", "/api/project-rooms/r1/members/u1", { role: "EDITOR" }],
  ["remove member", () => projectRoomApi.removeMember("r1", "u1"), "DELETE", "/api/project-rooms/r1/members/u1"],
  ["room invitations", () => projectRoomApi.listInvitations("r1"), "GET", "/api/project-rooms/r1/invitations"],
  ["invite", () => projectRoomApi.invite("r1", { teroaId: "t" }), "POST", "/api/project-rooms/r1/invitations", { teroaId: "t" }],
  ["room events", () => projectRoomApi.listEvents("r1"), "GET", "/api/project-rooms/r1/events"],
  ["room events after", () => projectRoomApi.listEvents("r1", { afterSequence: 7, limit: 50 }), "GET", "/api/project-rooms/r1/events?afterSequence=7&limit=50"],
  // tasks and work breakdown
  ["tasks", () => todoApi.list(), "GET", "/api/tasks"],
  ["tasks first page", () => todoApi.listFirstPage(), "GET", "/api/tasks?page=0&size=30"],
  ["create task", () => todoApi.create({ title: "T" }), "POST", "/api/tasks", { title: "T" }],
  ["update task", () => todoApi.update("t1", { done: true }), "PATCH", "/api/tasks/t1", { done: true }],
  ["remove task", () => todoApi.remove("t1"), "DELETE", "/api/tasks/t1"],
  ["room tasks", () => todoApi.listRoomTasks("r1"), "GET", "/api/project-rooms/r1/tasks"],
  ["room tasks first page", () => todoApi.listRoomTasksFirstPage("r1", 5), "GET", "/api/project-rooms/r1/tasks?page=0&size=5"],
  ["create room task", () => todoApi.createRoomTask("r1", { title: "T" }), "POST", "/api/project-rooms/r1/tasks", { title: "T" }],
  ["wbs board", () => wbsApi.getBoard("r1"), "GET", "/api/project-rooms/r1/wbs-board"],
  ["wbs items", () => wbsApi.listItems("r1"), "GET", "/api/project-rooms/r1/wbs-items"],
  ["create wbs item", () => wbsApi.createItem("r1", { title: "W" }), "POST", "/api/project-rooms/r1/wbs-items", { title: "W" }],
  ["reorder wbs items", () => wbsApi.reorderItems("r1", { itemIds: ["a"] }), "PATCH", "/api/project-rooms/r1/wbs-items/reorder", { itemIds: ["a"] }],
  ["update wbs item", () => wbsApi.updateItem("w1", { title: "X" }), "PATCH", "/api/wbs-items/w1", { title: "X" }],
  ["remove wbs item", () => wbsApi.removeItem("w1"), "DELETE", "/api/wbs-items/w1"],
  // schedules and calendar
  ["schedules", () => calendarApi.listSchedules(), "GET", "/api/schedules"],
  ["schedules in range", () => calendarApi.listSchedules({ from: "a", to: "b", roomId: "r1", page: 0, size: 9 }), "GET", "/api/schedules?from=a&to=b&roomId=r1&page=0&size=9"],
  ["schedules by start and end", () => calendarApi.listSchedules({ start: "a", end: "b" }), "GET", "/api/schedules?from=a&to=b"],
  ["create schedule", () => calendarApi.createSchedule({ title: "S" }), "POST", "/api/schedules", { title: "S" }],
  ["update schedule", () => calendarApi.updateSchedule("s1", { title: "S2" }), "PATCH", "/api/schedules/s1", { title: "S2" }],
  ["remove schedule", () => calendarApi.removeSchedule("s1"), "DELETE", "/api/schedules/s1"],
  ["calendar connect", () => calendarApi.getConnectUrl(), "GET", "/api/calendar/google/connect"],
  ["calendar connect with redirect", () => calendarApi.getConnectUrl("https://x/cb"), "GET", "/api/calendar/google/connect?redirectUri=https%3A%2F%2Fx%2Fcb"],
  ["calendar callback", () => calendarApi.callback({ code: "c", redirectUri: "u" }), "POST", "/api/calendar/google/callback", { code: "c", redirectUri: "u" }],
  ["calendar connection", () => calendarApi.getConnection(), "GET", "/api/calendar/google/connection"],
  ["calendar disconnect", () => calendarApi.disconnect(), "DELETE", "/api/calendar/google/connection"],
  ["google calendars", () => calendarApi.listGoogleCalendars(), "GET", "/api/calendar/google/calendars"],
  ["room calendar", () => calendarApi.getRoomCalendar("r1"), "GET", "/api/calendar/rooms/r1/calendar"],
  ["calendar groups", () => calendarApi.listGroups({ from: "a", to: "b" }), "GET", "/api/calendar/groups?from=a&to=b"],
  ["calendar groups filtered", () => calendarApi.listGroups({ from: "a", to: "b", roomId: "r1", localLimit: 3, googleCalendarIds: ["g1", "g2"] }), "GET", "/api/calendar/groups?from=a&to=b&roomId=r1&localLimit=3&googleCalendarIds=g1&googleCalendarIds=g2"],
  ["calendar sync", () => calendarApi.sync({ from: "a", to: "b", calendarIds: ["c1", "c2"] }), "POST", "/api/calendar/sync?from=a&to=b&calendarIds=c1&calendarIds=c2"],
  ["calendar push", () => calendarApi.pushUnsynced({ from: "a", to: "b", calendarIds: ["c1"] }), "POST", "/api/calendar/push-unsynced?from=a&to=b&calendarIds=c1"],
  ["calendar events", () => calendarApi.listEvents(), "GET", "/api/calendar/events"],
  ["calendar events in range", () => calendarApi.listEvents({ from: "a", to: "b", page: 1, size: 2 }), "GET", "/api/calendar/events?from=a&to=b&page=1&size=2"],
  ["create calendar event", () => calendarApi.createEvent({ title: "E" }), "POST", "/api/calendar/events", { title: "E" }],
  ["update calendar event", () => calendarApi.updateEvent("e1", { title: "F" }), "PATCH", "/api/calendar/events/e1", { title: "F" }],
  ["remove calendar event", () => calendarApi.removeEvent("e1"), "DELETE", "/api/calendar/events/e1"],
  // resources
  ["personal resources", () => resourcesApi.listPersonal(), "GET", "/api/resources?scope=personal"],
  ["personal resources paged", () => resourcesApi.listPersonalPage(), "GET", "/api/resources?scope=personal&page=0&size=100"],
  ["room resources", () => resourcesApi.listRoom("r1"), "GET", "/api/project-rooms/r1/resources"],
  ["room resources paged", () => resourcesApi.listRoomPage("r1", { page: 2, size: 10 }), "GET", "/api/project-rooms/r1/resources?page=2&size=10"],
  ["resource", () => resourcesApi.get("f1"), "GET", "/api/resources/f1"],
  ["update resource", () => resourcesApi.update("f1", { name: "N" }), "PATCH", "/api/resources/f1", { name: "N" }],
  ["remove resource", () => resourcesApi.remove("f1"), "DELETE", "/api/resources/f1"],
  ["resource download url", () => resourcesApi.getDownloadUrl("f1"), "GET", "/api/resources/f1/download-url"],
  ["resource summary", () => resourcesApi.getSummary("f1"), "GET", "/api/resources/f1/summary"],
  ["resource ai document", () => resourcesApi.getAiDocument("f1"), "GET", "/api/resources/f1/ai-document"],
  ["related resources", () => resourcesApi.listRelated("f1"), "GET", "/api/resources/f1/related"],
  ["resource versions", () => resourcesApi.listVersions("f1"), "GET", "/api/resources/f1/versions"],
  ["resource comments", () => resourcesApi.listComments("f1"), "GET", "/api/resources/f1/comments"],
  ["add comment", () => resourcesApi.addComment("f1", { body: "hi" }), "POST", "/api/resources/f1/comments", { body: "hi" }],
  ["update comment", () => resourcesApi.updateComment("c1", { body: "yo" }), "PATCH", "/api/resource-comments/c1", { body: "yo" }],
  ["remove comment", () => resourcesApi.removeComment("c1"), "DELETE", "/api/resource-comments/c1"],
  // the assistant
  ["analyze resource", () => agentApi.analyzeResource({ resourceId: "f1", idempotencyKey: "k1" }), "POST", "/api/ai/analyze-resource", { resourceId: "f1" }, { "Idempotency-Key": "k1" }],
  ...(
    [
      ["generateRequirements", "generate-requirements"],
      ["generateTasks", "generate-tasks"],
      ["generateWbs", "generate-wbs"],
      ["generateQuestions", "generate-questions"],
      ["reviewContractDocuments", "review-contract-documents"],
      ["searchResource", "search-resource"],
      ["draftDocument", "draft-document"],
      ["summarizeDay", "summarize-day"],
    ] as const
  ).map(([operation, name]): Case => [operation, () => agentApi[operation]({ roomId: "r1" }), "POST", `/api/ai/${name}`, { roomId: "r1" }]),
  ["agent job", () => agentApi.getJob("j1"), "GET", "/api/agent-jobs/j1"],
  ["agent job events", () => agentApi.listJobEvents("j1"), "GET", "/api/agent-jobs/j1/events"],
  ["suggestions", () => agentApi.listSuggestions(), "GET", "/api/agent/suggestions"],
  ["suggestions filtered", () => agentApi.listSuggestions({ status: "OPEN", suggestionType: "TASK" }), "GET", "/api/agent/suggestions?status=OPEN&suggestionType=TASK"],
  ["update suggestion", () => agentApi.updateSuggestion("g1", { status: "ACCEPTED" }), "PATCH", "/api/agent/suggestions/g1", { status: "ACCEPTED" }],
  ["room suggestions", () => agentApi.listRoomSuggestions("r1", { status: "OPEN" }), "GET", "/api/project-rooms/r1/agent/suggestions?status=OPEN"],
  ["confirmation items", () => agentApi.listConfirmationItems("r1"), "GET", "/api/project-rooms/r1/agent/confirmation-items"],
  ["confirmed requirements", () => agentApi.listConfirmedRequirements("r1"), "GET", "/api/project-rooms/r1/agent/confirmed-requirements"],
  ["contract references", () => agentApi.listContractReferences("r1"), "GET", "/api/project-rooms/r1/agent/contract-references"],
  ["agent command", () => agentApi.sendCommand("r1", { clientMessageId: "m1", message: "go" }), "POST", "/api/project-rooms/r1/agent/commands", { message: "go" }, { "Idempotency-Key": "m1" }],
  ["memory summaries", () => agentApi.listMemorySummaries("r1"), "GET", "/api/project-rooms/r1/memory-summaries"],
  ["create memory summary", () => agentApi.createMemorySummary("r1", { text: "x" }), "POST", "/api/project-rooms/r1/memory-summaries", { text: "x" }],
  ["ai documents", () => agentApi.listAiDocuments("r1"), "GET", "/api/project-rooms/r1/ai-documents"],
  ["daily summaries", () => agentApi.listDailySummaries(), "GET", "/api/daily-summaries"],
  ["update daily summary", () => agentApi.updateDailySummary("d1", { read: true }), "PATCH", "/api/daily-summaries/d1", { read: true }],
  ["generated documents", () => agentApi.listGeneratedDocuments(), "GET", "/api/generated-documents"],
  ["generated document", () => agentApi.getGeneratedDocument("d1"), "GET", "/api/generated-documents/d1"],
  ["remove generated document", () => agentApi.removeGeneratedDocument("d1"), "DELETE", "/api/generated-documents/d1"],
  ["room generated documents", () => agentApi.listRoomGeneratedDocuments("r1"), "GET", "/api/project-rooms/r1/generated-documents"],
  // chat
  ["chat rooms", () => chatApi.listRooms(), "GET", "/api/chat/rooms"],
  ["chat rooms sized", () => chatApi.listRooms(40), "GET", "/api/chat/rooms?size=40"],
  ["chat rooms first page", () => chatApi.listRoomsFirstPage(20), "GET", "/api/chat/rooms?page=0&size=20"],
  ["direct room", () => chatApi.openDirectRoom("u2"), "POST", "/api/chat/direct-rooms", { targetUserId: "u2" }],
  ["group room", () => chatApi.createGroupRoom({ memberUserIds: ["u2", "u3"], name: "G" }), "POST", "/api/chat/group-rooms", { memberUserIds: ["u2", "u3"], name: "G" }],
  ["project room chat", () => chatApi.openProjectRoomChat("r1"), "POST", "/api/project-rooms/r1/chat-room"],
  ["add chat members", () => chatApi.addMembers("c1", { userIds: ["u2"] }), "POST", "/api/chat/rooms/c1/members", { userIds: ["u2"] }],
  ["messages", () => chatApi.listMessages("c1"), "GET", "/api/chat/rooms/c1/messages"],
  ["messages before", () => chatApi.listMessages("c1", { beforeSequence: 10, size: 30 }), "GET", "/api/chat/rooms/c1/messages?beforeSequence=10&size=30"],
  ["messages after", () => chatApi.listMessages("c1", { afterSequence: 3 }), "GET", "/api/chat/rooms/c1/messages?afterSequence=3"],
  ["send message", () => chatApi.sendMessage("c1", { body: "hi", clientMessageId: "m1", messageType: "TEXT", resourceId: "f1" }), "POST", "/api/chat/rooms/c1/messages", { body: "hi", clientMessageId: "m1", messageType: "TEXT", resourceId: "f1" }],
  ["mark chat read", () => chatApi.markRead("c1", 12), "PATCH", "/api/chat/rooms/c1/read", { lastReadSequence: 12 }],
  ["leave chat", () => chatApi.leave("c1"), "POST", "/api/chat/rooms/c1/leave"],
  ["chat agent command", () => chatApi.sendAgentCommand("r1", { clientMessageId: "m2", message: "go" }), "POST", "/api/project-rooms/r1/agent/commands", { message: "go" }, { "Idempotency-Key": "m2" }],
  // friends
  ["friends", () => friendApi.listFriends(), "GET", "/api/friends"],
  ["remove friend", () => friendApi.removeFriend("u2"), "DELETE", "/api/friends/u2"],
  ["send friend request", () => friendApi.sendRequest("t2"), "POST", "/api/friend-requests", { teroaId: "t2" }],
  ["accept friend request", () => friendApi.acceptRequest("q1"), "PATCH", "/api/friend-requests/q1/accept"],
  ["reject friend request", () => friendApi.rejectRequest("q1"), "PATCH", "/api/friend-requests/q1/reject"],
  // notifications and voice
  ["notifications", () => notificationApi.list(), "GET", "/api/notifications?page=0&size=20"],
  ["unread notifications", () => notificationApi.list({ page: 1, size: 5, status: "UNREAD" }), "GET", "/api/notifications?page=1&size=5&status=UNREAD"],
  ["mark notification read", () => notificationApi.markRead("n1"), "PATCH", "/api/notifications/n1/read"],
  ["mark all read", () => notificationApi.markAllRead(), "PATCH", "/api/notifications/read-all"],
  ["archive notification", () => notificationApi.archive("n1"), "PATCH", "/api/notifications/n1/archive"],
  ["archive all", () => notificationApi.archiveAll(), "PATCH", "/api/notifications/archive-all"],
  ["create voice room", () => voiceApi.createRoom({ chatRoomId: "c1", roomId: null }), "POST", "/api/voice/rooms", { chatRoomId: "c1", roomId: null }],
  ["voice room", () => voiceApi.getRoom("v1"), "GET", "/api/voice/rooms/v1"],
  ["voice rooms of a chat", () => voiceApi.listByChatRoom("c1"), "GET", "/api/voice/rooms?chatRoomId=c1"],
  ["voice rooms of a room", () => voiceApi.listByRoom("r1"), "GET", "/api/voice/rooms?roomId=r1"],
  ["voice token", () => voiceApi.issueToken("v1"), "POST", "/api/voice/rooms/v1/token"],
  ["voice mic", () => voiceApi.setMic("v1", "MUTED"), "PATCH", "/api/voice/rooms/v1/mic", { micStatus: "MUTED" }],
  ["leave voice", () => voiceApi.leave("v1"), "PATCH", "/api/voice/rooms/v1/leave"],
  ["decline voice", () => voiceApi.decline("v1"), "PATCH", "/api/voice/rooms/v1/decline"],
  ["end voice", () => voiceApi.end("v1"), "PATCH", "/api/voice/rooms/v1/end"],
  // time logs
  ["start timer", () => timerApi.start({ idempotencyKey: "widget-timer-1", roomId: "r1", timerType: "FOCUS" }), "POST", "/api/time-logs/start", { idempotencyKey: "widget-timer-1", roomId: "r1", timerType: "FOCUS" }],
  ...(["pause", "resume", "stop", "heartbeat"] as const).map((step): Case => [`timer ${step}`, () => timerApi[step]("l1"), "PATCH", `/api/time-logs/l1/${step}`]),
  // widget, with the caller's headers passed through
  ["widget context", () => widgetApi.getContext({ "X-Widget": "1" }), "GET", "/api/widget/context", undefined, { "X-Widget": "1" }],
  ["widget context update", () => widgetApi.updateContext("r1"), "PATCH", "/api/widget/context", { selectedRoomId: "r1" }],
  ["widget context cleared", () => widgetApi.updateContext(null), "PATCH", "/api/widget/context", { selectedRoomId: null }],
  ["widget settings", () => widgetApi.getSettings(), "GET", "/api/widget/settings"],
  ["widget settings update", () => widgetApi.updateSettings({ opacity: 0.9 }, { "X-Widget": "1" }), "PATCH", "/api/widget/settings", { opacity: 0.9 }, { "X-Widget": "1" }],
  ["widget summary", () => widgetApi.getSummary(), "GET", "/api/widget/summary"],
  ["widget summary of a room", () => widgetApi.getSummary("r1"), "GET", "/api/widget/summary?selectedRoomId=r1"],
  ["widget item state", () => widgetApi.updateItemState("i1", { hidden: true }), "PATCH", "/api/widget/items/i1/state", { hidden: true }],
  ["widget item states", () => widgetApi.getItemStates(["a", "b", "a"]), "GET", "/api/widget/items/states?itemIds=a&itemIds=b"],
  ["widget usage summary", () => widgetApi.saveUsageSummary({ minutes: 3 }), "POST", "/api/widget/usage-summaries", { minutes: 3 }],
  ["widget usage today", () => widgetApi.getTodayUsageSummary(), "GET", "/api/widget/usage-summaries/today"],
  // activity and local files
  ["current app", () => activityApi.reportCurrentApp({ appName: "Editor" }), "POST", "/api/activity/current-app", { appName: "Editor" }],
  ["activity today", () => activityApi.getToday(), "GET", "/api/activity/today"],
  ["activity logs", () => activityApi.listLogs("2026-12-16"), "GET", "/api/activity/logs?date=2026-12-16"],
  ["remove activity", () => activityApi.remove("a1"), "DELETE", "/api/activity/a1"],
  ["local file events", () => managedFolderApi.syncEvents({ events: [] }), "POST", "/api/local-file-events/sync", { events: [] }],
  ["local file analyses", () => localFileAnalysisApi.submit({ files: [] }), "POST", "/api/local-file-analyses", { files: [] }],
];

describe("every family operation", () => {
  it.each(cases)("%s", async (_name, call, method, path, body, headers) => {
    storeSession(sessionFor(1));
    await call();
    expect(log).toHaveLength(1);
    const [sent] = log;
    expect([sent.method, sent.path]).toEqual([method, path]);
    expect(sent.body).toEqual(body ?? null);
    expect(sent.headers).toMatchObject({ Authorization: "Bearer access-1", "Content-Type": "application/json", ...headers });
  });
});

describe("the fake service", () => {
  const nativeFetch = globalThis.fetch;
  const routes: [string, string, unknown][] = defaultRoutes(sampleData());
  const hasRoute = (method: string, path: string) => routes.some(([m, pattern]) => m === method && matchPattern(pattern, path.split("?")[0]));

  it.each(cases)("has a default reply for %s", async (_name, call, method, path) => {
    await call();
    expect(hasRoute(method, path)).toBe(true);
  });

  it.each([
    ["GET", "/api/resources/f1/file"],
    ["GET", "/api/generated-documents/d1/export"],
    ["POST", "/api/project-rooms/r1/contract-documents"],
    ["POST", "/api/resources"],
    ["POST", "/api/resources/f1/versions"],
    ["GET", "/api/friends/search"],
    ["GET", "/api/friend-requests"],
  ])("has a default reply for %s %s", (method, path) => {
    expect(hasRoute(method, path)).toBe(true);
  });

  it("serves the downloads outside the envelope", async () => {
    const service = await startFakeService({ allowedOrigins: [window.location.origin] });
    try {
      vi.stubGlobal("fetch", (url: string, init?: RequestInit) => nativeFetch(url.replace(BASE, service.origin), init));
      const file = await resourcesApi.downloadFile("f1");
      expect(await file.text()).toBe("Sample file f1\n");
      const exported = await exportGeneratedDocument("d1");
      expect([exported.fileName, exported.contentType, await exported.blob.text()]).toEqual(["d1.md", "text/markdown;charset=UTF-8", "# Sample document\n"]);
      await expect(friendApi.search("nobody")).resolves.toEqual([]);
    } finally {
      await service.close();
    }
  }, 60_000);
});

describe("uploads", () => {
  it.each([
    ["contract document", () => projectRoomApi.uploadContractDocument("r1", { documentType: "CONTRACT", file }), "/api/project-rooms/r1/contract-documents"],
    ["resource", () => resourcesApi.upload(upload()), "/api/resources"],
    ["resource version", () => resourcesApi.addVersion("f1", upload()), "/api/resources/f1/versions"],
  ])("a %s goes out as form data", async (_name, call, path) => {
    await call();
    expect([log[0].method, log[0].path]).toEqual(["POST", path]);
    expect(log[0].body).toBeInstanceOf(FormData);
    expect(log[0].headers["Content-Type"]).toBeUndefined();
    expect((log[0].body as FormData).get("file")).toBeInstanceOf(Blob);
  });

  it("a contract document names its type", async () => {
    await projectRoomApi.uploadContractDocument("r1", { documentType: "CONTRACT", file });
    expect((log[0].body as FormData).get("documentType")).toBe("CONTRACT");
  });
});

describe("the wrapper rules", () => {
  it("an empty item list answers [] without a request", async () => {
    await expect(widgetApi.getItemStates([])).resolves.toEqual([]);
    expect(log).toHaveLength(0);
  });

  it("a board carries the room it was asked for", async () => {
    log = installRecorder({ "GET /api/project-rooms/r1/wbs-board": { data: { columns: ["TODO"] } } });
    await expect(wbsApi.getBoard("r1")).resolves.toEqual({ columns: ["TODO"], roomId: "r1" });
  });

  it("maps friends to the page's shape", async () => {
    log = installRecorder({
      "GET /api/friends": { data: [{ userId: "u2", name: "Kim", teroaId: "kim", avatarUrl: null, acceptedAt: "2026-01-01", extra: 1 }] },
    });
    await expect(friendApi.listFriends()).resolves.toEqual([{ acceptedAt: "2026-01-01", avatarUrl: null, teroaId: "kim", friendUserId: "u2", name: "Kim" }]);
  });

  it("tells sent requests from received ones by the current user", async () => {
    const row = (id: string, requesterId: string, receiverId: string) => ({
      id,
      status: "PENDING",
      createdAt: "2026-01-01",
      requesterId,
      requesterName: `name-${requesterId}`,
      requesterTeroaId: `tid-${requesterId}`,
      receiverId,
      receiverName: `name-${receiverId}`,
      receiverTeroaId: `tid-${receiverId}`,
    });
    log = installRecorder({
      "GET /api/friend-requests": { data: [row("q1", "me", "u2"), row("q2", "u3", "me")] },
      "GET /api/me": { data: { id: "me" } },
    });
    const requests = await friendApi.listRequests();
    expect(requests.map((request) => request.direction)).toEqual(["SENT", "RECEIVED"]);
    expect(requests[0]).toEqual({
      createdAt: "2026-01-01",
      direction: "SENT",
      id: "q1",
      receiver: { teroaId: "tid-u2", name: "name-u2", userId: "u2" },
      requester: { teroaId: "tid-me", name: "name-me", userId: "me" },
      status: "PENDING",
    });
    expect(log.map((entry) => entry.path).sort()).toEqual(["/api/friend-requests", "/api/me"]);
  });

  it.each([
    ["a found user", { data: { userId: "u2", name: "Kim", teroaId: "kim" } }, [{ friendUserId: "u2", name: "Kim", teroaId: "kim" }]],
    ["no such user", { status: 404, error: { code: "USER_404_001", message: "No such user" } }, []],
  ])("search answers a list for %s", async (_name, reply, want) => {
    log = installRecorder({ "GET /api/friends/search?teroaId=k%20m": reply });
    const found = await friendApi.search("k m");
    expect(found).toHaveLength(want.length);
    if (want.length) expect(found[0]).toMatchObject(want[0]);
  });

  it("search passes other failures on", async () => {
    log = installRecorder({ "GET /api/friends/search?teroaId=kim": { status: 500, error: { code: "X", message: "down" } } });
    await expect(friendApi.search("kim")).rejects.toMatchObject({ status: 500 });
  });
});

describe("the raw downloads", () => {
  it("a resource's file comes with the bearer, outside the envelope", async () => {
    storeSession(sessionFor(1));
    const fetchMock = vi.fn(async () => new Response("bytes", { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    const blob = await resourcesApi.downloadFile("f 1");
    expect(await blob.text()).toBe("bytes");
    expect(fetchMock).toHaveBeenCalledWith(`${BASE}/api/resources/f%201/file`, {
      credentials: "include",
      headers: { Authorization: "Bearer access-1" },
    });
  });

  it("a failed file download names the status", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => new Response("no", { status: 403 })));
    await expect(resourcesApi.downloadFile("f1")).rejects.toThrow("download failed: 403");
  });
});
