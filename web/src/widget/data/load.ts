// One data-load run of a bar or bubble window: the summary from the local cache, the wanted
// collections read together (each within the profile's limit), the bubble records built from them,
// and the item states applied.
import { desktopWidgetBubbleTypes, scopeFromRoomId, type WidgetBubbleType, type WidgetScope } from "../query";
import type { WidgetDisplayProfile } from "../profile";
import type { WidgetServiceRequest } from "../service";
import {
  alertRow,
  buildAgentBubble,
  buildAlertBubble,
  buildMemoBubble,
  buildResourceBubble,
  buildScheduleBubble,
  buildTodoBubble,
  type BuildContext,
  type FormattedNotification,
} from "./builders";
import { startOfLocalDay } from "./dates";
import { applyItemStates, itemStateMapOf, serviceItemIds, type ItemStateMap } from "./item-states";
import { enrichNotifications, scanUnreadNotifications, type NotificationMemory } from "./notifications";
import { itemsOf, readPages } from "./paging";
import { readPageWidgetSummary, type WidgetSummary } from "./summary";
import { getWidgetPreviewBubble, type WidgetBubbleData } from "./types";

type Item = Record<string, any>;
export type WidgetBubbleMap = Record<WidgetBubbleType, WidgetBubbleData>;

export interface WidgetNotificationSignal {
  compactLabel: string;
  compactValues?: Record<string, string | number>;
  metric: string;
  notificationLabel: string;
  notificationValues?: Record<string, string | number>;
  rows: WidgetBubbleData["rows"];
  // The count comes from a notification scan that answered; without one it is a placeholder.
  scanned?: boolean;
}

export const loadingSignal: WidgetNotificationSignal = {
  compactLabel: "widget.data.loadingCompact",
  metric: "...",
  notificationLabel: "widget.data.loading",
  rows: [],
};
export const failedSignal: WidgetNotificationSignal = {
  compactLabel: "widget.data.loadIssueCompact",
  metric: "!",
  notificationLabel: "widget.data.loadIssue",
  rows: [],
};

export interface DataLoadInput {
  surface: "bar" | WidgetBubbleType;
  inShell: boolean;
  profile: WidgetDisplayProfile;
  roomId: string | null;
  scope: WidgetScope | null;
  hasCompletedRun: boolean;
  barFullDisplayAllowed: boolean;
  currentUserId: string | null;
  accessToken: string | null;
  overrides: ItemStateMap;
  previous: { bubbles: WidgetBubbleMap; signal: WidgetNotificationSignal } | null;
  now?: Date;
}

export interface DataLoadDeps {
  request: WidgetServiceRequest;
  recordUsage: (eventType: string) => void;
  memory: NotificationMemory;
  formatNotification?: (notification: Item) => FormattedNotification;
  readLocalSummary?: (cacheKey: string | null) => Promise<WidgetSummary | null>;
  writeLocalSummary?: (cacheKey: string | null, summary: WidgetSummary) => Promise<void>;
  readCachedRoomNames?: (roomId: string | null) => Promise<Record<string, string> | null>;
  writeCachedRoomNames?: (names: Record<string, string>, roomId: string | null) => Promise<void>;
  readProjectRoomCache?: () => Promise<Item[] | null>;
  writeProjectRoomCache?: (items: Item[]) => Promise<void>;
  // A display built from the summary alone while the first run's reads are still out.
  onInterim?: (bubbles: WidgetBubbleMap) => void;
  isCurrent?: () => boolean;
}

export interface DataLoadResult {
  bubbles: WidgetBubbleMap;
  signal: WidgetNotificationSignal;
  scope: WidgetScope | null;
  roomId: string | null;
  projectRooms: { id: string; name: string }[] | null;
  marked: Set<WidgetBubbleType>;
  // Windows profile, first run: the states read after the display, to apply when they come.
  lateStates: Promise<ItemStateMap> | null;
  followUpRefreshMs: number;
}

type Outcome<T> = { kind: "ok"; value: T } | { kind: "empty" } | { kind: "failed" };

const okValue = <T>(outcome: Outcome<T> | undefined): T | null => (outcome?.kind === "ok" ? outcome.value : null);

// A read that has not answered within the limit counts as an empty answer, not as a failure.
function within<T>(limitMs: number, work: () => Promise<T>): Promise<Outcome<T>> {
  const settled = work().then(
    (value): Outcome<T> => ({ kind: "ok", value }),
    (): Outcome<T> => ({ kind: "failed" }),
  );
  if (limitMs <= 0) return settled;
  return Promise.race([settled, new Promise<Outcome<T>>((done) => setTimeout(() => done({ kind: "empty" }), limitMs))]);
}

export function scopeFromSummary(askedRoom: string | null, scope: WidgetScope | null, context: Item): WidgetScope | null {
  const contextRoom = typeof context.selectedRoomId === "string" ? context.selectedRoomId : null;
  if (askedRoom && askedRoom !== contextRoom) {
    return scope?.selectedRoomId === askedRoom ? scope : scopeFromRoomId(askedRoom);
  }
  if (!askedRoom && scope && scope.mode === "PERSONAL" && !scope.selectedRoomId) return scope;
  const mode = context.mode === "ROOM" || context.mode === "PERSONAL" ? context.mode : contextRoom ? "ROOM" : "PERSONAL";
  return { mode, selectedRoomId: contextRoom };
}

const defaultFormat = (notification: Item): FormattedNotification => ({
  title: typeof notification.title === "string" ? notification.title : null,
  body: typeof notification.body === "string" ? notification.body : null,
});

function summaryDashboard(summary: Item | null): Item | null {
  if (!summary) return null;
  return {
    agentSuggestionSummary: summary.agentSuggestionSummary ?? null,
    runningTimer: summary.runningTimer ?? null,
    todaySchedules: summary.todaySchedules ?? summary.schedules ?? null,
    todayTasks: summary.todayTasks ?? summary.tasks ?? null,
    unreadNotificationCount: summary.unreadNotificationCount ?? 0,
  };
}

const readMarks: Record<string, WidgetBubbleType[]> = {
  dashboard: ["timer", "todo", "schedule", "alert"],
  myTasks: ["todo"],
  schedules: ["schedule"],
  personalSchedules: ["schedule"],
  resources: ["resource"],
  memos: ["memo"],
  personalMemos: ["memo"],
  suggestions: ["agent"],
  personalSuggestions: ["agent"],
  documents: ["agent"],
  allDocuments: ["agent"],
  notifications: ["alert"],
};

export async function runWidgetDataLoad(input: DataLoadInput, deps: DataLoadDeps): Promise<DataLoadResult> {
  const now = input.now ?? new Date();
  const windows = input.inShell && input.profile.profile === "windows";
  const isBar = input.surface === "bar";
  const limit = windows ? input.profile.displayRequestTimeoutMs : 0;
  const full = isBar && input.barFullDisplayAllowed;
  const deferredFirst = windows && full && !input.hasCompletedRun;
  const preFull = windows && isBar && !full && !input.hasCompletedRun;
  const request = deps.request;
  let room = input.roomId;
  let scope = input.scope;

  // 2. Summary.
  const summaryOutcome = await within(limit, () =>
    readPageWidgetSummary({
      roomId: room,
      accessToken: input.accessToken,
      allowServerFallback: !preFull && !deferredFirst,
      refreshServerOnCacheHit: isBar && !preFull && !deferredFirst,
      fetchServerSummary: (roomId) => request("GET", "/api/widget/summary", { query: { selectedRoomId: roomId } }),
      recordUsage: deps.recordUsage,
      readLocalSummary: deps.readLocalSummary,
      writeLocalSummary: deps.writeLocalSummary,
    }),
  );
  const summary = okValue(summaryOutcome) as Item | null;
  if (summary?.context && typeof summary.context === "object") {
    const contextRoom = typeof summary.context.selectedRoomId === "string" ? summary.context.selectedRoomId : null;
    if (!room && !scope) room = contextRoom;
    scope = scopeFromSummary(room, scope, summary.context);
  }

  // 3. Wanted collections.
  const wanted = (...types: WidgetBubbleType[]) =>
    (full && !deferredFirst) || (!isBar && types.includes(input.surface as WidgetBubbleType));
  const deferAgent = input.inShell && full && input.profile.deferBarAgentCollectionsOnInitialDisplay && !input.hasCompletedRun;
  const firstInShell = input.inShell && !input.hasCompletedRun;
  const pageSize = firstInShell && input.profile.initialDisplayPageSize > 0 ? input.profile.initialDisplayPageSize : 0;
  const scanPages = firstInShell && input.profile.initialNotificationScanPages > 0 ? input.profile.initialNotificationScanPages : 0;
  const from = startOfLocalDay(now);
  const to = new Date(from.getFullYear(), from.getMonth(), from.getDate() + 14);
  const window14 = { from: from.toISOString(), to: to.toISOString() };
  const roomPath = room ? `/api/project-rooms/${encodeURIComponent(room)}` : null;

  // 4. Reads, all started together.
  const reads: Record<string, Promise<Outcome<any>>> = {};
  const start = (name: string, when: boolean, work: () => Promise<unknown>) => {
    if (when) reads[name] = within(limit, work);
  };
  start("dashboard", wanted("timer", "todo", "schedule", "alert"), () => request("GET", "/api/dashboard/work"));
  start("myTasks", wanted("todo"), async () => itemsOf(await request("GET", "/api/tasks", { query: { page: 0, size: 30 } })));
  start("schedules", wanted("schedule"), () => readPages(request, "/api/schedules", { ...window14, roomId: room }, pageSize));
  start("personalSchedules", wanted("schedule") && !!room, () => readPages(request, "/api/schedules", window14, pageSize));
  start("resources", wanted("resource"), () =>
    roomPath ? readPages(request, `${roomPath}/resources`, {}, pageSize) : readPages(request, "/api/resources", { scope: "personal" }, pageSize),
  );
  start("memos", wanted("memo"), () => readPages(request, roomPath ? `${roomPath}/memos` : "/api/memos", {}, pageSize));
  start("personalMemos", wanted("memo") && !!room, () => readPages(request, "/api/memos", {}, pageSize));
  start("notifications", wanted("alert", "chat"), async () =>
    enrichNotifications(request, deps.memory, await scanUnreadNotifications(request, scanPages)),
  );
  start("room", !!room && ((full && !deferredFirst) || (!isBar && input.surface !== "alert") || (isBar && !windows)), () =>
    request("GET", roomPath!),
  );
  const wantsRoomList = isBar || ["agent", "todo", "memo", "schedule"].includes(input.surface);
  start("projectRooms", wantsRoomList, async () => itemsOf(await request("GET", "/api/project-rooms", { query: { page: 0, size: 50 } })));
  start("roomBoard", !!room && wanted("todo"), async () =>
    itemsOf(await request("GET", `${roomPath}/tasks`, { query: { page: 0, size: 50 } })),
  );
  const agentWanted = wanted("agent") && !deferAgent;
  start("suggestions", agentWanted, async () =>
    itemsOf(await request("GET", roomPath ? `${roomPath}/agent/suggestions` : "/api/agent/suggestions", { query: { status: "DRAFT" } })),
  );
  start("personalSuggestions", agentWanted && !!room, async () =>
    itemsOf(await request("GET", "/api/agent/suggestions", { query: { status: "DRAFT" } })),
  );
  start("documents", agentWanted, async () =>
    itemsOf(await request("GET", roomPath ? `${roomPath}/generated-documents` : "/api/generated-documents")),
  );
  start("allDocuments", agentWanted && !!room, async () => itemsOf(await request("GET", "/api/generated-documents")));

  const build = (outcomes: Record<string, Outcome<any>>, roomNames: Record<string, string>, roomName: string | null) => {
    const context: BuildContext = { now, roomId: room, roomName, roomNames, currentUserId: input.currentUserId };
    const dashboard = room ? null : ((okValue(outcomes.dashboard) as Item | null) ?? summaryDashboard(summary));
    const tasks = (okValue(outcomes.myTasks) as Item[] | null) ?? (room ? [] : itemsOf(dashboard?.todayTasks));
    const schedules = okValue(outcomes.schedules) as Item[] | null;
    const format = deps.formatNotification ?? defaultFormat;
    const notifications = (okValue(outcomes.notifications) as Item[] | null) ?? [];
    const alertRows = notifications.map((item) => alertRow(item, format(item)));
    const summaryTexts = Array.isArray(dashboard?.agentSuggestionSummary)
      ? (dashboard!.agentSuggestionSummary as unknown[]).filter((entry): entry is string => typeof entry === "string")
      : [];
    const bubbles = Object.fromEntries(desktopWidgetBubbleTypes.map((type) => [type, getWidgetPreviewBubble(type)])) as WidgetBubbleMap;
    bubbles.todo = buildTodoBubble(tasks, (okValue(outcomes.roomBoard) as Item[] | null) ?? null, context);
    bubbles.schedule = buildScheduleBubble(
      schedules,
      okValue(outcomes.personalSchedules) as Item[] | null,
      room ? null : itemsOf(dashboard?.todaySchedules),
      context,
    );
    bubbles.memo = buildMemoBubble(okValue(outcomes.memos) as Item[] | null, okValue(outcomes.personalMemos) as Item[] | null, context);
    bubbles.resource = buildResourceBubble(okValue(outcomes.resources) as Item[] | null, context);
    bubbles.alert = buildAlertBubble(alertRows);
    bubbles.agent = buildAgentBubble(
      {
        suggestions: okValue(outcomes.suggestions) as Item[] | null,
        personalSuggestions: okValue(outcomes.personalSuggestions) as Item[] | null,
        documents: okValue(outcomes.documents) as Item[] | null,
        allDocuments: okValue(outcomes.allDocuments) as Item[] | null,
        summaryTexts,
      },
      context,
    );
    return { bubbles, alertRows };
  };

  const names = Object.keys(reads);
  if (!input.hasCompletedRun && deps.onInterim && summary && names.length > 0) {
    const pending = Promise.all(names.map((name) => reads[name]));
    const stillOut = await Promise.race([pending.then(() => false), new Promise<boolean>((done) => setTimeout(() => done(true), 0))]);
    if (stillOut && (deps.isCurrent?.() ?? true)) {
      const interim = build({}, {}, null).bubbles;
      for (const type of desktopWidgetBubbleTypes) interim[type] = applyItemStates(interim[type], input.overrides);
      deps.onInterim(interim);
    }
  }
  const settledList = await Promise.all(names.map((name) => reads[name]));
  const outcomes: Record<string, Outcome<any>> = Object.fromEntries(names.map((name, index) => [name, settledList[index]]));

  // 5. Project rooms.
  let projectRooms: { id: string; name: string }[] | null = null;
  let roomList = okValue(outcomes.projectRooms) as Item[] | null;
  if (roomList) deps.writeProjectRoomCache?.(roomList).catch(() => {});
  else if (wantsRoomList && windows && deps.readProjectRoomCache) roomList = await deps.readProjectRoomCache().catch(() => null);
  if (roomList)
    projectRooms = roomList.filter((item) => item.status === "ACTIVE").map((item) => ({ id: String(item.id), name: String(item.name ?? "") }));

  // 6. Room names.
  let roomNames: Record<string, string> = {};
  const listed = okValue(outcomes.projectRooms) as Item[] | null;
  if (listed) {
    for (const item of listed) if (item?.id) roomNames[String(item.id)] = String(item.name ?? "");
    deps.writeCachedRoomNames?.(roomNames, room).catch(() => {});
  } else if (input.inShell && deps.readCachedRoomNames) {
    roomNames = (await deps.readCachedRoomNames(room).catch(() => null)) ?? {};
  }
  const roomRecord = okValue(outcomes.room) as Item | null;
  if (room && roomRecord?.name) roomNames[room] = String(roomRecord.name);
  const roomName = room ? (roomNames[room] ?? null) : null;

  // 7-10. Build and apply the states.
  const built = build(outcomes, roomNames, roomName);
  const bubbles = built.bubbles;

  const scanFailed = outcomes.notifications?.kind === "failed";
  let signal: WidgetNotificationSignal;
  if (scanFailed) signal = input.hasCompletedRun && input.previous ? input.previous.signal : failedSignal;
  else
    signal = {
      compactLabel: "widget.signal.alertCount",
      compactValues: { count: built.alertRows.length },
      metric: String(built.alertRows.length),
      notificationLabel: built.alertRows.length ? "widget.signal.newAlertCount" : "widget.signal.noNewAlert",
      notificationValues: { count: built.alertRows.length },
      rows: built.alertRows,
      scanned: outcomes.notifications?.kind === "ok",
    };

  // 11. Partial failure.
  const marked = new Set<WidgetBubbleType>();
  for (const [name, outcome] of Object.entries(outcomes))
    if (outcome.kind === "failed") for (const type of readMarks[name] ?? []) marked.add(type);
  for (const type of marked) {
    if (input.hasCompletedRun && input.previous) bubbles[type] = input.previous.bubbles[type];
    else bubbles[type] = { ...bubbles[type], notificationLabel: "widget.data.partialIssue", panelBody: "widget.data.partialIssueBody" };
  }

  const ids = serviceItemIds(desktopWidgetBubbleTypes.filter((type) => !(input.hasCompletedRun && marked.has(type))).map((type) => bubbles[type]));
  const readStates = async (): Promise<ItemStateMap> => {
    if (ids.length === 0) return {};
    try {
      return itemStateMapOf(await request("GET", "/api/widget/items/states", { query: { itemIds: ids } }));
    } catch {
      return {};
    }
  };
  let lateStates: Promise<ItemStateMap> | null = null;
  let states: ItemStateMap = {};
  if (windows && !input.hasCompletedRun) lateStates = readStates();
  else states = await readStates();
  const merged = { ...states, ...input.overrides };
  for (const type of desktopWidgetBubbleTypes) bubbles[type] = applyItemStates(bubbles[type], merged);

  return {
    bubbles,
    signal,
    scope,
    roomId: room,
    projectRooms,
    marked,
    lateStates,
    followUpRefreshMs: deferredFirst ? input.profile.deferredBarCollectionRefreshDelayMs : 0,
  };
}
