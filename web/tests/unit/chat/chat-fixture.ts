// A scripted service for the chat logic: replies by "METHOD path", failures, and the call log.
export interface ScriptedService {
  request: (method: string, path: string, options?: { body?: unknown; headers?: Record<string, string> }) => Promise<unknown>;
  calls: { method: string; path: string; body?: unknown; headers?: Record<string, string> }[];
  reply(route: string, value: unknown | ((body: unknown) => unknown)): void;
  fail(route: string, status?: number): void;
  pathsOf(method: string): string[];
}

export function scriptedService(): ScriptedService {
  const replies = new Map<string, unknown>();
  const failures = new Map<string, number>();
  const service: ScriptedService = {
    calls: [],
    async request(method, path, options = {}) {
      service.calls.push({ method, path, body: options.body, headers: options.headers });
      const route = `${method} ${path}`;
      const bare = `${method} ${path.split("?")[0]}`;
      const status = failures.get(route) ?? failures.get(bare);
      if (status !== undefined) throw Object.assign(new Error(`failed ${route}`), { status });
      const value = replies.has(route) ? replies.get(route) : replies.get(bare);
      return typeof value === "function" ? (value as (body: unknown) => unknown)(options.body) : (value ?? null);
    },
    reply: (route, value) => void replies.set(route, value),
    fail: (route, status = 503) => void failures.set(route, status),
    pathsOf: (method) => service.calls.filter((call) => call.method === method).map((call) => call.path),
  };
  return service;
}

export const message = (sequence: number, overrides: Record<string, unknown> = {}) => ({
  id: `m${sequence}`,
  chatRoomId: "chat-room",
  roomSequence: sequence,
  createdAt: `2026-12-16T0${sequence % 10}:00:00Z`,
  messageType: "TEXT",
  body: { text: `text ${sequence}` },
  sender: { id: "user-2", name: "Mina", type: "USER" },
  ...overrides,
});
