// The fake service: the remote service's envelope and routes with sample data, CORS with
// credentials for the allowed origins, a STOMP responder on /ws, and a control API for tests under
// /__control/ (set a reply, fail a route, push a realtime frame, read the request log, reset).
import { createServer } from "node:http";
import { WebSocketServer } from "ws";
import { defaultRoutes, matchPattern } from "./routes.mjs";
import { sampleData } from "./sample-data.mjs";
import { attachStomp } from "./stomp.mjs";

export const SHELL_ORIGIN = "teroa://localhost";

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function parseJson(text) {
  if (text === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export async function startFakeService({ port = 0, host = "127.0.0.1", allowedOrigins = [] } = {}) {
  let data = sampleData();
  let routes = defaultRoutes(data);
  let overrides = []; // { method, path, status, reply } set by tests; newest first
  let delays = []; // { method, path, ms, hold, times }: answers of a route held back, newest first
  let held = []; // releases of the answers held until /__control/release
  const requests = [];
  const origins = new Set([SHELL_ORIGIN, ...allowedOrigins]);

  const cors = (request, response) => {
    const origin = request.headers.origin;
    if (!origin || !origins.has(origin)) return;
    response.setHeader("Access-Control-Allow-Origin", origin);
    response.setHeader("Access-Control-Allow-Credentials", "true");
    response.setHeader("Vary", "Origin");
  };

  const send = (response, status, body) => {
    response.writeHead(status, { "Content-Type": "application/json" });
    response.end(JSON.stringify(body));
  };
  const success = (response, status, value) => send(response, status, { success: true, data: value ?? null });
  const failure = (response, status, error) =>
    send(response, status, { success: false, error: { code: "FAKE_ERROR", message: "Failed", traceId: `trace-${Date.now()}`, ...error } });

  const control = async (request, response, path, body) => {
    if (request.method === "GET" && path === "/__control/requests") return success(response, 200, requests);
    if (request.method !== "POST") return failure(response, 405, { code: "CONTROL_405", message: "POST only" });
    switch (path) {
      case "/__control/reply":
        // { method, path, status?, data } or { method, path, status, error }
        overrides.unshift({ method: body.method ?? "GET", path: body.path, status: body.status ?? 200, data: body.data, error: body.error, times: body.times });
        return success(response, 200, null);
      case "/__control/delay":
        // { method, path, ms, hold?, times? }: the route still answers as before, only later: after
        // ms and, when held, not before /__control/release
        delays.unshift({ method: body.method ?? "GET", path: body.path, ms: Number(body.ms) || 0, hold: body.hold === true, times: body.times });
        return success(response, 200, null);
      case "/__control/release": {
        const released = held.length;
        for (const release of held.splice(0)) release();
        delays = delays.filter((entry) => !entry.hold);
        return success(response, 200, { released });
      }
      case "/__control/fail":
        overrides.unshift({
          method: body.method ?? "GET",
          path: body.path,
          status: body.status ?? 500,
          error: { code: body.code ?? "FAKE_ERROR", message: body.message ?? "Failed on purpose" },
          times: body.times,
        });
        return success(response, 200, null);
      case "/__control/realtime":
        return success(response, 200, { delivered: push(body.destination, body.body) });
      case "/__control/reset":
        data = sampleData();
        routes = defaultRoutes(data);
        overrides = [];
        delays = [];
        for (const release of held.splice(0)) release();
        requests.length = 0;
        return success(response, 200, null);
      default:
        return failure(response, 404, { code: "CONTROL_404", message: `no control ${path}` });
    }
  };

  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://fake.invalid");
    const path = url.pathname.replace(/\/+$/, "") || "/";
    cors(request, response);
    if (request.method === "OPTIONS") {
      response.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
      response.setHeader("Access-Control-Allow-Headers", request.headers["access-control-request-headers"] ?? "Authorization, Content-Type, Idempotency-Key");
      response.setHeader("Access-Control-Max-Age", "600");
      response.writeHead(204).end();
      return;
    }
    const text = await readBody(request);
    const body = parseJson(text);
    if (path.startsWith("/__control/")) return control(request, response, path, body ?? {});

    requests.push({ method: request.method, path, query: url.search, headers: request.headers, body: body ?? null, at: Date.now() });
    const delay = delays.find((entry) => entry.method === request.method && entry.path === path);
    if (delay) {
      if (delay.times !== undefined && --delay.times <= 0) delays.splice(delays.indexOf(delay), 1);
      const waits = [new Promise((done) => setTimeout(done, delay.ms))];
      if (delay.hold) waits.push(new Promise((done) => held.push(done)));
      await Promise.all(waits);
    }
    const override = overrides.find((entry) => entry.method === request.method && entry.path === path);
    if (override) {
      if (override.times !== undefined && --override.times <= 0) overrides.splice(overrides.indexOf(override), 1);
      if (override.error) return failure(response, override.status, override.error);
      return success(response, override.status, override.data);
    }
    for (const [method, pattern, reply] of routes) {
      if (method !== request.method && !(request.method === "HEAD" && method === "GET")) continue;
      const params = matchPattern(pattern, path);
      if (!params) continue;
      const value = await reply({ params, query: url.searchParams, body, data, headers: request.headers });
      if (value && typeof value === "object" && "error" in value && "status" in value) return failure(response, value.status, value.error);
      if (value && typeof value === "object" && "raw" in value) {
        response.setHeader("Access-Control-Expose-Headers", "Content-Disposition");
        response.writeHead(value.raw.status ?? 200, value.raw.headers ?? {});
        response.end(value.raw.body);
        return;
      }
      return success(response, 200, value);
    }
    return failure(response, 404, { code: "NOT_FOUND", message: `No route for ${request.method} ${path}` });
  });

  const wss = new WebSocketServer({ noServer: true, handleProtocols: (protocols) => [...protocols][0] ?? false });
  const push = attachStomp(wss, (entry) => requests.push({ ...entry, at: Date.now() }));
  server.on("upgrade", (request, socket, head) => {
    if (new URL(request.url, "http://fake.invalid").pathname !== "/ws") {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(request, socket, head, (ws) => wss.emit("connection", ws, request));
  });

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  const origin = `http://${host}:${address.port}`;
  return {
    origin,
    realtimeUrl: `ws://${host}:${address.port}/ws`,
    allowOrigin: (origin) => origins.add(origin),
    push,
    // Ends every realtime connection, as a service restart would.
    dropRealtime: () => {
      for (const client of wss.clients) client.terminate();
    },
    requests,
    close: () =>
      new Promise((resolve) => {
        for (const client of wss.clients) client.terminate();
        server.close(resolve);
        server.closeAllConnections?.();
      }),
  };
}
