// A scripted service behind fetch for the client's tests: routes answer with the envelope, every
// request is logged with its headers and body, and refreshes rotate the tokens the way the service
// does (a spent refresh token is refused as reused).
import { vi } from "vitest";
import { AUTH_SESSION_STORAGE_KEY, type AuthSession } from "@/session/session-store";

export const BASE = "https://api.teroa.app";

export interface LoggedRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: any;
}

type Reply = { status?: number; data?: unknown; error?: Record<string, unknown>; raw?: string };
type Route = (request: LoggedRequest) => Reply | Promise<Reply>;

export function sessionFor(n: number, extra: Partial<AuthSession> = {}): AuthSession {
  return {
    accessToken: `access-${n}`,
    refreshToken: `refresh-${n}`,
    expiresAt: "2099-01-01T00:00:00.000Z",
    refreshTokenExpiresAt: "2099-02-01T00:00:00.000Z",
    tokenType: "Bearer",
    clientType: "WEB",
    user: { id: "user-1", name: "Sample User" },
    ...extra,
  };
}

export function storeSession(session: AuthSession): void {
  window.localStorage.setItem(AUTH_SESSION_STORAGE_KEY, JSON.stringify(session));
}

export function storedSession(): any {
  const text = window.localStorage.getItem(AUTH_SESSION_STORAGE_KEY);
  return text === null ? null : JSON.parse(text);
}

export function installFakeService() {
  const log: LoggedRequest[] = [];
  const routes = new Map<string, Route>();
  let generation = 1;
  const spent = new Set<string>();
  let refreshGate: Promise<void> | null = null;

  const service = {
    log,
    // The access token the service accepts now.
    currentAccess: () => `access-${generation}`,
    route(method: string, path: string, route: Route) {
      routes.set(`${method} ${path}`, route);
    },
    // Holds every refresh answer until the returned function is called.
    holdRefreshes(): () => void {
      let release = () => {};
      refreshGate = new Promise((resolve) => (release = resolve));
      return () => {
        refreshGate = null;
        release();
      };
    },
    requests: (path: string) => log.filter((entry) => entry.path === path),
  };

  // A protected route: 401 unless the bearer is the current access token.
  service.route("GET", "/api/me", (request) =>
    request.headers.Authorization === `Bearer ${service.currentAccess()}`
      ? { data: { id: "user-1", name: "Sample User" } }
      : { status: 401, error: { code: "AUTH_401_001", message: "Sign-in needed" } },
  );
  service.route("POST", "/api/auth/refresh", async (request) => {
    if (refreshGate) await refreshGate;
    const token = request.body?.refreshToken;
    if (spent.has(token)) return { status: 401, error: { code: "AUTH_REFRESH_TOKEN_REUSED", message: "Reused" } };
    if (token !== `refresh-${generation}`) return { status: 401, error: { code: "AUTH_INVALID_TOKEN", message: "Invalid" } };
    spent.add(token);
    generation += 1;
    const { clientType: _drop, ...fresh } = sessionFor(generation);
    return { data: fresh };
  });

  const fetchMock = vi.fn(async (url: string, init: RequestInit = {}) => {
    const parsed = new URL(url);
    const method = String(init.method ?? "GET").toUpperCase();
    const headers = { ...((init.headers as Record<string, string>) ?? {}) };
    const body = typeof init.body === "string" ? JSON.parse(init.body) : (init.body ?? null);
    const request = { method, path: parsed.pathname + parsed.search, headers, body };
    log.push(request);
    const route = routes.get(`${method} ${parsed.pathname}`) ?? routes.get(`${method} ${request.path}`);
    if (init.signal?.aborted) throw new DOMException("The operation was aborted.", "AbortError");
    const reply: Reply = route ? await route(request) : { status: 404, error: { code: "NOT_FOUND", message: "No route" } };
    const status = reply.status ?? 200;
    const text =
      reply.raw ??
      JSON.stringify(reply.error ? { success: false, error: { traceId: "trace-1", ...reply.error } } : { success: true, data: reply.data ?? null });
    return new Response(text, { status, headers: { "Content-Type": "application/json" } });
  });
  vi.stubGlobal("fetch", fetchMock);
  return service;
}

// An exclusive lock manager shared by the "windows" of one test, granting in request order.
export function installFakeLocks() {
  const queues = new Map<string, Promise<unknown>>();
  const requested: string[] = [];
  const locks = {
    request(name: string, _options: unknown, callback: () => Promise<unknown>) {
      requested.push(name);
      const previous = queues.get(name) ?? Promise.resolve();
      const run = previous.then(() => callback());
      queues.set(
        name,
        run.catch(() => {}),
      );
      return run;
    },
  };
  Object.defineProperty(navigator, "locks", { value: locks, configurable: true });
  return {
    requested,
    uninstall: () => Object.defineProperty(navigator, "locks", { value: undefined, configurable: true }),
  };
}
