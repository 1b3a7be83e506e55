import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../shell-fixture";
import { runWidgetDataLoad, type DataLoadInput } from "@/widget/data/load";
import { createNotificationMemory } from "@/widget/data/notifications";
import { widgetDisplayProfile } from "@/widget/profile";
import { checkWidgetSignIn } from "@/widget/sign-in-check";
import { WidgetServiceError, type WidgetServiceRequest } from "@/widget/service";
import { loadFramework } from "@/shell/bridge/load-framework";

const UUID = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const cached = {
  context: { mode: "PERSONAL", selectedRoomId: null },
  bubbles: [],
  tasks: [{ id: "cached-task", title: "From the cache", status: "TODO" }],
};

type Answer = unknown | ((query: Record<string, unknown>) => unknown);

// A service whose answers are keyed by "METHOD path"; a missing one is a 404, `slow` ones answer
// after the given time.
function fakeService(answers: Record<string, Answer>, slowMs: Record<string, number> = {}) {
  const calls: string[] = [];
  const request: WidgetServiceRequest = async (method, path, options = {}) => {
    const key = `${method} ${path}`;
    calls.push(key);
    if (slowMs[key]) await new Promise((done) => setTimeout(done, slowMs[key]));
    if (!(key in answers)) throw new WidgetServiceError("not found", 404);
    const answer = answers[key];
    if (answer instanceof Error) throw answer;
    return typeof answer === "function" ? (answer as (q: unknown) => unknown)(options.query ?? {}) : answer;
  };
  return { request, calls };
}

const input = (extra: Partial<DataLoadInput> = {}): DataLoadInput => ({
  surface: "todo",
  inShell: true,
  profile: widgetDisplayProfile("windows"),
  roomId: null,
  scope: null,
  hasCompletedRun: false,
  barFullDisplayAllowed: false,
  currentUserId: "me",
  accessToken: "opaque",
  overrides: {},
  previous: null,
  ...extra,
});

let shell: FakeShell;
beforeEach(async () => {
  // Loaded before any fake timers: a module load is real work they cannot advance.
  await loadFramework();
  shell = installFakeShell({ label: "teroa-widget-todo" });
  await shell.setReply("read_widget_summary_cache", { cachedAt: "x", summaryJson: JSON.stringify(cached) });
});
afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
});

describe("a data-load run", () => {
  it("shows the cached tasks at once when the service is slower than the windows profile's limit", async () => {
    vi.useFakeTimers();
    const service = fakeService(
      { "GET /api/tasks": { items: [{ id: "fresh", title: "Fresh", status: "TODO" }] }, "GET /api/dashboard/work": {} },
      { "GET /api/tasks": 3000, "GET /api/dashboard/work": 3000, "GET /api/project-rooms": 3000 },
    );
    const run = runWidgetDataLoad(input(), { request: service.request, recordUsage: () => {}, memory: createNotificationMemory() });
    let settled = false;
    run.then(() => (settled = true));
    for (let step = 0; step < 20 && !settled; step += 1) await vi.advanceTimersByTimeAsync(50);
    expect(settled).toBe(true);
    const result = await run;
    expect(result.bubbles.todo.rows.map((row) => row.label)).toEqual(["From the cache"]);
    // Late answers are empty answers, not failures.
    expect(result.marked.size).toBe(0);
  });

  it("shows the cached tasks while the reads are out, and the fresh ones once they answer", async () => {
    vi.useFakeTimers();
    const service = fakeService(
      { "GET /api/tasks": { items: [{ id: "fresh", title: "Fresh", status: "TODO" }] }, "GET /api/dashboard/work": {}, "GET /api/project-rooms": [] },
      { "GET /api/tasks": 3000 },
    );
    const interim = vi.fn();
    const run = runWidgetDataLoad(input({ profile: widgetDisplayProfile("balanced") }), {
      request: service.request,
      recordUsage: () => {},
      memory: createNotificationMemory(),
      onInterim: interim,
    });
    await vi.advanceTimersByTimeAsync(10);
    expect(interim).toHaveBeenCalledTimes(1);
    expect(interim.mock.calls[0][0].todo.rows.map((row: { label: string }) => row.label)).toEqual(["From the cache"]);
    await vi.advanceTimersByTimeAsync(3000);
    expect((await run).bubbles.todo.rows.map((row) => row.label)).toEqual(["Fresh"]);
  });

  it("reads only its own bubble's collections in a bubble window", async () => {
    const service = fakeService({ "GET /api/memos": { items: [], hasNext: false }, "GET /api/project-rooms": [] });
    await runWidgetDataLoad(input({ surface: "memo", profile: widgetDisplayProfile("balanced") }), {
      request: service.request,
      recordUsage: () => {},
      memory: createNotificationMemory(),
    });
    expect(service.calls.sort()).toEqual(["GET /api/memos", "GET /api/project-rooms"]);
  });

  it("marks a bubble whose read failed on the first run, keeping its rows, and keeps the old record later", async () => {
    const service = fakeService({
      "GET /api/tasks": new WidgetServiceError("down", 503),
      "GET /api/dashboard/work": { todayTasks: [{ id: "dashboard-task", title: "Today", status: "TODO" }] },
      "GET /api/project-rooms": [],
    });
    const deps = { request: service.request, recordUsage: () => {}, memory: createNotificationMemory() };
    const first = await runWidgetDataLoad(input({ profile: widgetDisplayProfile("balanced") }), deps);
    expect(first.bubbles.todo).toMatchObject({ notificationLabel: "widget.data.partialIssue", panelBody: "widget.data.partialIssueBody" });
    expect(first.bubbles.todo.rows.map((row) => row.id)).toEqual(["dashboard-task"]);
    const previousTodo = { ...first.bubbles.todo, metric: "previous" };
    const later = await runWidgetDataLoad(
      input({ profile: widgetDisplayProfile("balanced"), hasCompletedRun: true, previous: { bubbles: { ...first.bubbles, todo: previousTodo }, signal: first.signal } }),
      deps,
    );
    expect(later.bubbles.todo.metric).toBe("previous");
  });

  it("applies the service's item states with the page's overrides winning", async () => {
    const other = "6ba7b810-9dad-41d1-80b4-00c04fd430c8";
    const service = fakeService({
      "GET /api/tasks": { items: [{ id: UUID, title: "A", status: "TODO" }, { id: other, title: "B", status: "TODO" }, { id: "local", title: "C", status: "TODO" }] },
      "GET /api/dashboard/work": {},
      "GET /api/project-rooms": [],
      "GET /api/widget/items/states": (query: Record<string, unknown>) => {
        expect(query.itemIds).toEqual([UUID, other]);
        return [{ itemId: UUID, state: "HIDDEN" }, { itemId: other, state: "PINNED" }];
      },
    });
    const result = await runWidgetDataLoad(input({ profile: widgetDisplayProfile("balanced"), overrides: { [UUID]: "VISIBLE" } }), {
      request: service.request,
      recordUsage: () => {},
      memory: createNotificationMemory(),
    });
    expect(result.bubbles.todo.rows.map((row) => row.id)).toEqual([other, UUID, "local"]);
  });

  it("takes the room from the summary's context when the page has none", async () => {
    await shell.setReply("read_widget_summary_cache", { cachedAt: "x", summaryJson: JSON.stringify({ ...cached, context: { mode: "ROOM", selectedRoomId: "r7" } }) });
    const service = fakeService({ "GET /api/project-rooms/r7": { id: "r7", name: "Launch" }, "GET /api/project-rooms/r7/tasks": [], "GET /api/tasks": [], "GET /api/dashboard/work": {}, "GET /api/project-rooms": [] });
    const result = await runWidgetDataLoad(input({ profile: widgetDisplayProfile("balanced") }), {
      request: service.request,
      recordUsage: () => {},
      memory: createNotificationMemory(),
    });
    expect(result.scope).toEqual({ mode: "ROOM", selectedRoomId: "r7" });
    expect(result.bubbles.todo).toMatchObject({ roomId: "r7", roomLabel: "Launch" });
  });

  it("counts only the unread inbox items among the unread notifications", async () => {
    const unread = (id: string, sourceType: string, extra: Record<string, unknown> = {}) => ({
      id,
      sourceType,
      status: "UNREAD",
      title: `Title ${id}`,
      body: `Body ${id}`,
      ...extra,
    });
    const service = fakeService({
      "GET /api/dashboard/work": {},
      "GET /api/notifications": {
        items: [
          unread("comment", "COMMENT"),
          unread("message", "MESSAGE"),
          unread("call", "VOICE_CALL"),
          unread("room-call", "VOICE_CALL_ROOM"),
          unread("canceled", "VOICE_CALL_CANCELED"),
          unread("declined", "VOICE_CALL_DECLINED"),
          unread("job-only", "AGENT", { title: "", body: "jobId=7f3a" }),
          unread("invite", "ROOM_INVITE"),
        ],
        hasNext: false,
      },
    });
    const result = await runWidgetDataLoad(input({ surface: "alert", profile: widgetDisplayProfile("balanced") }), {
      request: service.request,
      recordUsage: () => {},
      memory: createNotificationMemory(),
      formatNotification: (item) => ({ title: String(item.title), body: null }),
    });
    expect(result.bubbles.alert.rows.map((row) => row.id)).toEqual(["comment", "invite"]);
    expect(result.signal).toMatchObject({ metric: "2", notificationValues: { count: 2 } });
  });
});

describe("the sign-in check", () => {
  const session = async () => ({ accessToken: "t" });
  it.each([
    ["no session", null, false, null, false, false],
    ["the service confirms", session, false, null, true, false],
    ["a 401 signs out and clears", session, false, 401, false, true],
    ["other failures keep the user in", session, false, 500, true, false],
    ["the windows profile answers at once, clearing on a late 401", session, true, 401, true, true],
  ] as const)("%s", async (_name, findSession, windowsProfile, failStatus, expected, cleared) => {
    const clearSession = vi.fn();
    const request: WidgetServiceRequest = async () => {
      if (failStatus) throw new WidgetServiceError("no", failStatus);
      return { id: "me" };
    };
    const answer = await checkWidgetSignIn({ findSession: findSession ?? (async () => null), request, windowsProfile, clearSession });
    expect(answer).toBe(expected);
    await vi.waitFor(() => expect(clearSession).toHaveBeenCalledTimes(cleared ? 1 : 0));
  });
});
