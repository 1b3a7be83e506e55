import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
import { installFakeLocks, installFakeService, sessionFor, storedSession, storeSession } from "./service-fixture";

type ClientModule = typeof import("@/service/api-client");

// One "window": its own copy of the client (its own in-flight map and pending refresh) over the
// shared localStorage and lock manager.
async function openWindow(): Promise<ClientModule> {
  vi.resetModules();
  return import("@/service/api-client");
}

let service: ReturnType<typeof installFakeService>;
let locks: ReturnType<typeof installFakeLocks> | undefined;

beforeEach(() => {
  window.localStorage.clear();
  service = installFakeService();
});

afterEach(() => {
  locks?.uninstall();
  locks = undefined;
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  vi.useRealTimers();
});

describe("one request", () => {
  it("sends JSON with the stored bearer and gives the envelope's data", async () => {
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(1));
    service.route("POST", "/api/memos", (request) => ({ data: { echoed: request.body } }));
    await expect(apiRequest("/api/memos", { method: "POST", body: { body: "hi" } })).resolves.toEqual({ echoed: { body: "hi" } });
    expect(service.log[0].headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer access-1" });
  });

  it("leaves the content type to the browser for form data, and keeps a caller's own headers", async () => {
    const { apiRequest } = await openWindow();
    service.route("POST", "/api/resources", () => ({ data: null }));
    const form = new FormData();
    form.set("file", "x");
    await apiRequest("/api/resources", { method: "POST", body: form, headers: { Authorization: "Bearer mine" } });
    expect(service.log[0].headers).toEqual({ Authorization: "Bearer mine" });
  });

  it("sends no token without a valid session or with skipAuth", async () => {
    const { apiRequest } = await openWindow();
    service.route("GET", "/api/open", () => ({ data: 1 }));
    await apiRequest("/api/open");
    storeSession(sessionFor(1));
    await apiRequest("/api/open", { skipAuth: true });
    expect(service.log.map((entry) => entry.headers.Authorization)).toEqual([undefined, undefined]);
  });

  it.each([
    ["a 2xx with success false", 200, { code: "PERSONAL_409_001", message: "Taken" }, 200],
    ["a 409", 409, { code: "PERSONAL_409_001", message: "Taken", fields: { name: "dup" } }, 409],
  ])("%s fails with an ApiClientError carrying its status", async (_name, status, error, want) => {
    const { apiRequest, ApiClientError } = await openWindow();
    service.route("GET", "/api/x", () => ({ status, error }));
    const failure = await apiRequest("/api/x").catch((caught) => caught);
    expect(failure).toBeInstanceOf(ApiClientError);
    expect(failure).toMatchObject({ name: "ApiClientError", status: want, code: error.code, message: error.message, traceId: "trace-1" });
  });

  it("fails with the parse error on a body that is not JSON", async () => {
    const { apiRequest } = await openWindow();
    service.route("GET", "/api/x", () => ({ raw: "<html>" }));
    await expect(apiRequest("/api/x")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("aborts after the time limit when the caller gave no signal", async () => {
    vi.useFakeTimers();
    const { apiRequest } = await openWindow();
    service.route("GET", "/api/slow", () => new Promise(() => {}));
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => new Promise((_resolve, reject) => init.signal!.addEventListener("abort", () => reject(init.signal!.reason)))),
    );
    const call = apiRequest("/api/slow").catch((caught) => caught);
    await vi.advanceTimersByTimeAsync(14_999);
    let settled = false;
    void call.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect((await call).name).toBe("AbortError");
  });
});

describe("GET de-duplication", () => {
  it("shares one request between identical GETs in flight, and forgets it once settled", async () => {
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(1));
    const [a, b] = await Promise.all([apiRequest("/api/me"), apiRequest("/api/me")]);
    expect(a).toEqual(b);
    expect(service.requests("/api/me")).toHaveLength(1);
    await apiRequest("/api/me");
    expect(service.requests("/api/me")).toHaveLength(2);
  });

  it.each([
    ["a body", { body: {} }],
    ["headers", { headers: { "X-A": "1" } }],
    ["a signal", { signal: new AbortController().signal }],
    ["POST", { method: "POST" }],
    ["DELETE", { method: "delete" }],
  ])("never applies to a call with %s", async (_name, options) => {
    const { apiRequest } = await openWindow();
    service.route(String((options as any).method ?? "GET").toUpperCase(), "/api/x", () => ({ data: 1 }));
    await Promise.all([apiRequest("/api/x", options as any), apiRequest("/api/x", options as any)]);
    expect(service.requests("/api/x")).toHaveLength(2);
  });

  it.each([
    ["succeeded", 200],
    ["failed", 500],
  ])("lets no GET asked for after a write that %s join one sent before it ended", async (_name, status) => {
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(1));
    let titles = ["old"];
    let answerFirst: () => void = () => {};
    const firstAnswered = new Promise<void>((done) => (answerFirst = done));
    let reads = 0;
    service.route("GET", "/api/tasks", async () => {
      const answer = { data: [...titles] };
      if (++reads === 1) await firstAnswered;
      return answer;
    });
    service.route("POST", "/api/tasks", () => {
      if (status !== 200) return { status, error: { code: "TASK_500", message: "Failed" } };
      titles = [...titles, "new"];
      return { data: null };
    });
    const before = apiRequest("/api/tasks");
    await waitUntil(() => service.requests("/api/tasks").length === 1);
    await apiRequest("/api/tasks", { method: "POST", body: { title: "new" } }).catch(() => {});
    const after = apiRequest("/api/tasks");
    answerFirst();
    await expect(before).resolves.toEqual(["old"]);
    await expect(after).resolves.toEqual(status === 200 ? ["old", "new"] : ["old"]);
    expect(service.log.filter((entry) => entry.method === "GET")).toHaveLength(2);
  });

  it("keeps an anonymous caller and a signed-in caller apart", async () => {
    const { apiRequest } = await openWindow();
    service.route("GET", "/api/x", () => ({ data: 1 }));
    const anonymous = apiRequest("/api/x");
    storeSession(sessionFor(1));
    const signedIn = apiRequest("/api/x");
    await Promise.all([anonymous, signedIn]);
    expect(service.requests("/api/x")).toHaveLength(2);
  });

  it.each([
    ["false", 2],
    ["FALSE", 1],
    ["0", 1],
  ])("with the switch set to %j makes %i request(s)", async (value, want) => {
    vi.stubEnv("NEXT_PUBLIC_TEROA_API_GET_DEDUPE", value);
    const { apiRequest } = await openWindow();
    service.route("GET", "/api/x", () => ({ data: 1 }));
    await Promise.all([apiRequest("/api/x"), apiRequest("/api/x")]);
    expect(service.requests("/api/x")).toHaveLength(want);
  });
});

describe("refresh on 401", () => {
  it("three parallel 401s cause one refresh and three retries with the new token", async () => {
    locks = installFakeLocks();
    const { apiRequest } = await openWindow();
    for (const name of ["a", "b", "c"])
      service.route("GET", `/api/${name}`, (request) =>
        request.headers.Authorization === `Bearer ${service.currentAccess()}` ? { data: name } : { status: 401, error: { message: "no" } },
      );
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    await expect(Promise.all([apiRequest("/api/a"), apiRequest("/api/b"), apiRequest("/api/c")])).resolves.toEqual(["a", "b", "c"]);
    const refreshes = service.requests("/api/auth/refresh");
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0]).toMatchObject({ body: { clientType: "WEB", refreshToken: "refresh-1" } });
    expect(refreshes[0].headers.Authorization).toBeUndefined();
    expect(service.log.filter((entry) => entry.headers.Authorization === "Bearer access-2")).toHaveLength(3);
    expect(storedSession()).toMatchObject({ accessToken: "access-2", refreshToken: "refresh-2", clientType: "WEB" });
  });

  it("two windows with a 401 each cause one refresh under the lock, and both retry", async () => {
    locks = installFakeLocks();
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    const release = service.holdRefreshes();
    const first = await openWindow();
    const second = await openWindow();
    const calls = [first.apiRequest("/api/me"), second.apiRequest("/api/me", { headers: {} })];
    await waitUntil(() => expect(service.requests("/api/auth/refresh")).toHaveLength(1));
    release();
    await expect(Promise.all(calls)).resolves.toEqual([
      { id: "user-1", name: "Sample User" },
      { id: "user-1", name: "Sample User" },
    ]);
    expect(service.requests("/api/auth/refresh")).toHaveLength(1);
    expect(locks.requested).toEqual(["teroa-auth-refresh", "teroa-auth-refresh"]);
    expect(service.requests("/api/me").map((entry) => entry.headers.Authorization)).toEqual([
      "Bearer access-stale",
      "Bearer access-stale",
      "Bearer access-2",
      "Bearer access-2",
    ]);
  });

  it("a refresh token that another window already spent leads to a retry with that window's token", async () => {
    // No Web Locks: both windows send the same refresh token; the second is refused as reused.
    Object.defineProperty(navigator, "locks", { value: undefined, configurable: true });
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    const release = service.holdRefreshes();
    const first = await openWindow();
    const second = await openWindow();
    const a = first.apiRequest("/api/me");
    const b = second.apiRequest("/api/me", { headers: {} });
    await waitUntil(() => expect(service.requests("/api/auth/refresh")).toHaveLength(2));
    release();
    await expect(Promise.all([a, b])).resolves.toHaveLength(2);
    expect(service.requests("/api/auth/refresh").map((entry) => entry.body.refreshToken)).toEqual(["refresh-1", "refresh-1"]);
    expect(storedSession()).toMatchObject({ accessToken: "access-2" });
    expect(service.requests("/api/me").slice(2).map((entry) => entry.headers.Authorization)).toEqual(["Bearer access-2", "Bearer access-2"]);
  });

  it.each([
    ["a 500", { status: 500, error: { code: "SERVER", message: "down" } }],
    ["a 502 without JSON", { status: 502, raw: "bad gateway" }],
  ])("%s on refresh keeps the session and fails the call as unavailable", async (_name, reply) => {
    const { apiRequest, AUTH_REFRESH_UNAVAILABLE } = await openWindow();
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    const before = storedSession();
    service.route("POST", "/api/auth/refresh", () => reply);
    await expect(apiRequest("/api/me")).rejects.toThrow(AUTH_REFRESH_UNAVAILABLE);
    expect(storedSession()).toEqual(before);
  });

  it("a refused refresh clears the session and fails with the first 401", async () => {
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(7, { accessToken: "access-stale" })); // a refresh token the service never issued
    const changes = vi.fn();
    window.addEventListener("teroa:auth-session-change", changes);
    const failure = await apiRequest("/api/me").catch((caught) => caught);
    window.removeEventListener("teroa:auth-session-change", changes);
    expect(failure).toMatchObject({ name: "ApiClientError", status: 401, message: "Sign-in needed" });
    expect(storedSession()).toBeNull();
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it("a retry that fails again reports the retry's error", async () => {
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    let n = 0;
    service.route("GET", "/api/x", () => ({ status: n++ === 0 ? 401 : 403, error: { code: `E${n}`, message: `m${n}` } }));
    await expect(apiRequest("/api/x")).rejects.toMatchObject({ status: 403, code: "E2" });
  });

  it("does not refresh with skipAuthRefresh, nor without a session", async () => {
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    await expect(apiRequest("/api/me", { skipAuthRefresh: true })).rejects.toMatchObject({ status: 401 });
    window.localStorage.clear();
    await expect(apiRequest("/api/me")).rejects.toMatchObject({ status: 401 });
    expect(service.requests("/api/auth/refresh")).toHaveLength(0);
  });

  it("never writes a token to the console", async () => {
    const spies = (["log", "info", "warn", "error", "debug"] as const).map((name) => vi.spyOn(console, name).mockImplementation(() => {}));
    const { apiRequest } = await openWindow();
    storeSession(sessionFor(1, { accessToken: "access-stale" }));
    service.route("POST", "/api/auth/refresh", () => ({ status: 500, error: { message: "down" } }));
    await apiRequest("/api/me").catch(() => {});
    const written = spies.flatMap((spy) => spy.mock.calls.flat().map(String)).join("\n");
    expect(written).not.toMatch(/access-|refresh-/);
  });
});
