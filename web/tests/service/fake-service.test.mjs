// The fake service that page tests and people trying the pages rely on.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { startFakeService } from "../../tools/fake-service/server.mjs";
import { frame, parseFrame } from "../../tools/fake-service/stomp.mjs";

const testOrigin = "http://127.0.0.1:9";
let service;

before(async () => {
  service = await startFakeService({ allowedOrigins: [testOrigin] });
});
after(() => service.close());
beforeEach(() => fetch(`${service.origin}/__control/reset`, { method: "POST" }));

const call = (path, init = {}) => fetch(service.origin + path, init).then(async (r) => ({ status: r.status, headers: r.headers, body: await r.json() }));
const control = (name, body) => call(`/__control/${name}`, { method: "POST", body: JSON.stringify(body) });

test("answers every family's routes in the envelope, with sample data", async () => {
  for (const path of ["/api/me", "/api/tasks", "/api/memos?page=0&size=20", "/api/chat/rooms", "/api/notifications?page=0&size=20", "/api/project-rooms/room-1/tasks", "/api/widget/summary", "/api/presence/desktop-active"]) {
    const reply = await call(path);
    assert.equal(reply.status, 200, path);
    assert.equal(reply.body.success, true, path);
    assert.notEqual(reply.body.data, undefined, path);
  }
  assert.deepEqual((await call("/api/project-rooms")).body.data.items.map((room) => room.id), ["room-1"]);
});

test("answers an unknown path with a 404 failure envelope", async () => {
  const reply = await call("/api/nothing-here");
  assert.equal(reply.status, 404);
  assert.equal(reply.body.success, false);
  assert.equal(reply.body.error.code, "NOT_FOUND");
  assert.equal(typeof reply.body.error.traceId, "string");
});

test("allows credentials for the shell's origin and the test origin only", async () => {
  for (const origin of ["teroa://localhost", testOrigin]) {
    const preflight = await fetch(`${service.origin}/api/tasks`, {
      method: "OPTIONS",
      headers: { Origin: origin, "Access-Control-Request-Method": "PATCH", "Access-Control-Request-Headers": "authorization,content-type" },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get("access-control-allow-origin"), origin);
    assert.equal(preflight.headers.get("access-control-allow-credentials"), "true");
    assert.match(preflight.headers.get("access-control-allow-methods"), /PATCH/);
    assert.equal(preflight.headers.get("access-control-allow-headers"), "authorization,content-type");
  }
  const other = await call("/api/me", { headers: { Origin: "https://elsewhere.example" } });
  assert.equal(other.headers.get("access-control-allow-origin"), null);
});

test("a set reply and a failed route win over the defaults, for a given number of times", async () => {
  await control("reply", { method: "GET", path: "/api/me", data: { id: "someone-else" } });
  assert.equal((await call("/api/me")).body.data.id, "someone-else");
  await control("fail", { method: "GET", path: "/api/me", status: 401, code: "AUTH_INVALID_TOKEN", times: 1 });
  const failed = await call("/api/me");
  assert.equal(failed.status, 401);
  assert.equal(failed.body.error.code, "AUTH_INVALID_TOKEN");
  assert.equal((await call("/api/me")).body.data.id, "someone-else");
  await control("reset", {});
  assert.equal((await call("/api/me")).body.data.id, "user-1");
});

test("logs requests with their bodies and headers", async () => {
  await call("/api/memos", { method: "POST", headers: { Authorization: "Bearer t1", "Content-Type": "application/json" }, body: JSON.stringify({ body: "hi" }) });
  const log = (await call("/__control/requests")).body.data;
  assert.equal(log.length, 1);
  assert.equal(log[0].method, "POST");
  assert.equal(log[0].path, "/api/memos");
  assert.deepEqual(log[0].body, { body: "hi" });
  assert.equal(log[0].headers.authorization, "Bearer t1");
});

test("speaks STOMP on /ws and pushes frames to a destination's subscribers", async () => {
  const socket = new WebSocket(service.realtimeUrl, ["v12.stomp"]);
  const frames = [];
  const waiters = [];
  socket.on("message", (raw) => {
    frames.push(parseFrame(raw.toString()));
    for (const wake of waiters.splice(0)) wake();
  });
  const next = async (command) => {
    for (;;) {
      const found = frames.findIndex((f) => f.command === command);
      if (found >= 0) return frames.splice(found, 1)[0];
      await new Promise((wake) => waiters.push(wake));
    }
  };
  await new Promise((resolve) => socket.once("open", resolve));
  socket.send(frame("CONNECT", { "accept-version": "1.2", host: "127.0.0.1", Authorization: "Bearer t1" }));
  assert.equal((await next("CONNECTED")).headers.version, "1.2");
  socket.send(frame("SUBSCRIBE", { id: "sub-0", destination: "/user/queue/notifications", receipt: "r1" }));
  assert.equal((await next("RECEIPT")).headers["receipt-id"], "r1");
  const pushed = await control("realtime", { destination: "/user/queue/notifications", body: { type: "NOTIFICATION", id: "n9" } });
  assert.equal(pushed.body.data.delivered, 1);
  const message = await next("MESSAGE");
  assert.equal(message.headers.subscription, "sub-0");
  assert.deepEqual(JSON.parse(message.body), { type: "NOTIFICATION", id: "n9" });
  socket.send(frame("DISCONNECT", { receipt: "bye" }));
  assert.equal((await next("RECEIPT")).headers["receipt-id"], "bye");
  const log = (await call("/__control/requests")).body.data;
  assert.equal(log.find((entry) => entry.command === "CONNECT").headers.Authorization, "Bearer t1");
});

test("a delayed route answers as before, only later", async () => {
  await control("delay", { method: "GET", path: "/api/tasks", ms: 400, times: 1 });
  const started = Date.now();
  const slow = await call("/api/tasks");
  assert.ok(Date.now() - started >= 400);
  assert.equal(slow.body.data.items[0].title, "Write the weekly report");
});

test("the widget summary is one the shell's cache accepts", async () => {
  const summary = (await call("/api/widget/summary?selectedRoomId=room-1")).body.data;
  assert.deepEqual(summary.context, { mode: "ROOM", selectedRoomId: "room-1" });
  assert.ok(Array.isArray(summary.bubbles));
});

test("a held route answers once released", async () => {
  await control("delay", { method: "GET", path: "/api/me", hold: true });
  let answered = false;
  const pending = call("/api/me").then((reply) => {
    answered = true;
    return reply;
  });
  // The request reached the service and waits there.
  while (!(await call("/__control/requests")).body.data.some((entry) => entry.path === "/api/me")) await new Promise((done) => setImmediate(done));
  assert.equal(answered, false);
  assert.equal((await control("release", {})).body.data.released, 1);
  assert.equal((await pending).body.data.id, "user-1");
});

test("plays Google's sign-in page: sends the browser back to a loopback redirect with a code and the state", async () => {
  const authorize = (await call("/api/auth/google/authorize?clientType=TAURI&redirectUri=http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback&state=s%201")).body.data.authorizeUrl;
  const google = new URL(authorize);
  const cases = [
    { query: google.search, status: 302, location: "http://127.0.0.1:3791/auth/callback?code=sample-code&state=s+1" },
    { query: "?redirect_uri=http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback", status: 302, location: "http://127.0.0.1:3791/auth/callback?code=sample-code" },
    { query: "?redirect_uri=https%3A%2F%2Fattacker.example%2Fcallback&state=s", status: 400 },
    { query: "?redirect_uri=http%3A%2F%2F127.0.0.1.attacker.example%2Fcallback", status: 400 },
    { query: "?redirect_uri=http%3A%2F%2F127.0.0.1%3A80%40attacker.example%2Fcallback", status: 400 },
    { query: "", status: 400 },
  ];
  for (const { query, status, location } of cases) {
    const reply = await fetch(`${service.origin}${google.pathname}${query}`, { redirect: "manual" });
    assert.equal(reply.status, status, query);
    if (location) assert.equal(reply.headers.get("location"), location, query);
  }
  // The code it hands out is one the code exchange takes.
  const session = await call("/api/auth/google/callback", { method: "POST", body: JSON.stringify({ clientType: "TAURI", code: "sample-code", redirectUri: "http://127.0.0.1:3791/auth/callback" }) });
  assert.equal(session.body.data.user.name, "Sample User");
});
