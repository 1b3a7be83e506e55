// Pages and the fake service in the browser: what later page tests rely on to reach it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { deadline, openWindow, pagePolicy, startBrowserTestWorld } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld({ policyForService: true }));
});

after(() => closeWorld?.());

test("a page reaches the fake service with credentials, under a policy that allows it", async () => {
  const context = await browser.newContext();
  const page = await openWindow(context, server.origin, "/");
  const reply = await page.evaluate(async (origin) => {
    const response = await fetch(`${origin}/api/me`, { credentials: "include", headers: { Authorization: "Bearer t" } });
    return response.json();
  }, service.origin);
  assert.equal(reply.success, true);
  assert.equal(reply.data.name, "Sample User");
  const logged = service.requests.find((entry) => entry.path === "/api/me");
  assert.equal(logged.headers.origin, server.origin);
  assert.equal(logged.headers.authorization, "Bearer t");
  await context.close();
});

test("the realtime channel is open to the page", { skip: pagePolicy ? false : "no page policy tool given" }, async () => {
  const context = await browser.newContext();
  const page = await openWindow(context, server.origin, "/");
  const connected = await page.evaluate(
    ({ url, limit }) =>
      new Promise((resolve, reject) => {
        const socket = new WebSocket(url, ["v12.stomp"]);
        socket.onopen = () => socket.send("CONNECT\naccept-version:1.2\nhost:127.0.0.1\n\n\0");
        socket.onmessage = (message) => {
          resolve(String(message.data).split("\n")[0]);
          socket.close();
        };
        socket.onerror = () => reject(new Error("refused"));
        setTimeout(() => reject(new Error("no answer")), limit);
      }),
    { url: service.realtimeUrl, limit: deadline },
  );
  assert.equal(connected, "CONNECTED");
  await context.close();
});
