// The widget page's and the app frame's default requests go through the shared service client: a
// stale token is refreshed once and the call retried, and a failure keeps the status their
// callers read (a 401 turns a page to sign-in, a 404 does not).
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeService, sessionFor, storeSession } from "./service-fixture";

let service: ReturnType<typeof installFakeService>;

beforeEach(() => {
  window.localStorage.clear();
  vi.resetModules();
  service = installFakeService();
});

afterEach(() => vi.unstubAllGlobals());

async function widgetRequest() {
  return (await import("@/widget/service")).defaultWidgetServiceRequest;
}

async function frameRequest() {
  return (await import("@/app-layout/plain-request")).serviceRequest;
}

describe("the default requests of the widget and the frame", () => {
  it.each([
    ["widget", async () => (await widgetRequest())("GET", "/api/me")],
    ["frame", async () => (await frameRequest())("GET", "/api/me")],
  ])("the %s refreshes a stale token once and retries", async (_name, call) => {
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    await expect(call()).resolves.toEqual({ id: "user-1", name: "Sample User" });
    expect(service.requests("/api/auth/refresh")).toHaveLength(1);
    expect(service.requests("/api/me").map((entry) => entry.headers.Authorization)).toEqual([
      "Bearer access-stale",
      `Bearer ${service.currentAccess()}`,
    ]);
  });

  it("the widget's query is encoded into the path and a failure keeps its status and code", async () => {
    storeSession(sessionFor(1));
    service.route("GET", "/api/tasks", (request) => ({ data: { asked: request.path } }));
    service.route("DELETE", "/api/memos/m-1", () => ({ status: 404, error: { code: "MEMO_404", message: "No such memo" } }));
    const request = await widgetRequest();
    await request("GET", "/api/tasks", { query: { page: 0, status: ["TODO", "DONE"], roomId: null } });
    expect(service.log.at(-1)?.path).toBe("/api/tasks?page=0&status=TODO&status=DONE");
    const failure = await request("DELETE", "/api/memos/m-1").catch((error) => error);
    expect(failure).toMatchObject({ name: "WidgetServiceError", status: 404, code: "MEMO_404", message: "No such memo" });
  });

  it("the frame's failure keeps its status", async () => {
    storeSession(sessionFor(1));
    service.route("POST", "/api/project-rooms", () => ({ status: 400, error: { code: "ROOM_400", message: "Name needed" } }));
    const failure = await (await frameRequest())("POST", "/api/project-rooms", {}).catch((error) => error);
    expect(failure).toMatchObject({ status: 400, message: "Name needed" });
  });
});
