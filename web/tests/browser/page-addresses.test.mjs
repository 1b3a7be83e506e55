// The address and the page shown agree whoever changes the address: a page choosing its room, a
// link, Back; and the old hand-off address inside the main window opens the chat widget before it
// shows the room's work page, loaded as a document or reached by a move. The fake service's
// request log is the evidence of what the page works on.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { controlService, fakeCalls, openWindow, proxyServiceRoutes, sampleSession, screenshots, seedStorage, serviceRequests, startBrowserTestWorld, waitUntil, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

const control = (path, body) => controlService(service, path, body);
const rooms = [
  { id: "room-a", name: "Room A", status: "ACTIVE" },
  { id: "room-b", name: "Room B", status: "ACTIVE" },
];

async function newContext(locale = "en") {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, locale: "en-US" });
  await proxyServiceRoutes(context, server, service, { letGo: "any" });
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", ${JSON.stringify(locale)});` });
  return context;
}

async function resetService() {
  await control("reset", {});
  await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
  for (const room of rooms) await control("reply", { method: "GET", path: `/api/project-rooms/${room.id}`, data: room });
}

// How many requests of the log begin with `prefix`, waited for until there are at least `count`.
async function waitForRequests(prefix, count) {
  const seen = await waitUntil(async () => {
    const matching = (await serviceRequests(service)).filter((request) => request.path.startsWith(prefix)).length;
    return matching >= count && { matching };
  }, `${count} requests for ${prefix}`);
  return seen.matching;
}

// A plain link of the document's own, clicked as a person would.
async function clickLinkTo(page, address) {
  await page.evaluate((href) => {
    const link = document.createElement("a");
    link.href = href;
    link.textContent = "test link";
    link.id = "test-link";
    document.querySelector(".app-main").prepend(link);
  }, address);
  await page.locator("#test-link").click();
}

const roomPages = [
  { path: "/app/calendar", heading: "calendar-title", select: "select.calendar-room", works: (room) => `/api/project-rooms/${room}/events` },
  { path: "/app/agent", heading: "agent-inbox-title", select: ".agent-inbox-actions select", works: (room) => `/api/project-rooms/${room}/agent/` },
];

for (const { path, heading, select, works } of roomPages) {
  test(`${path}: a room chosen on the page moves the address through the router, so that a later link back to the first room shows that room`, async () => {
    await resetService();
    const context = await newContext();
    const page = await openWindow(context, server.origin, `${path}?roomId=room-a`);
    const problems = watchProblems(page);
    await page.locator(`h1#${heading}`).waitFor();
    await waitForRequests(works("room-a"), 1);
    const scope = page.locator(select);
    await scope.locator('option[value="room-b"]').waitFor({ state: "attached" });
    await scope.selectOption("room-b");
    await page.waitForURL((url) => url.search === "?roomId=room-b");
    await waitForRequests(works("room-b"), 1);
    // The frame took the page's room as the address's.
    await page.locator(".app-room-name", { hasText: "Room B" }).waitFor();
    const before = (await serviceRequests(service)).filter((request) => request.path.startsWith(works("room-a"))).length;

    await clickLinkTo(page, `${path}?roomId=room-a`);
    await page.waitForURL((url) => url.search === "?roomId=room-a");
    await waitForRequests(works("room-a"), before + 1);
    await page.waitForFunction((selector) => document.querySelector(selector)?.value === "room-a", select);
    assert.equal(await scope.inputValue(), "room-a", "the page shows the room of the address");

    // Back returns to the page's own choice, which replaced the entry it was made on.
    const beforeBack = (await serviceRequests(service)).filter((request) => request.path.startsWith(works("room-b"))).length;
    await page.goBack();
    await page.waitForURL((url) => url.search === "?roomId=room-b");
    await waitForRequests(works("room-b"), beforeBack + 1);
    await page.waitForFunction((selector) => document.querySelector(selector)?.value === "room-b", select);
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("/app/chat: the kind of chat and the friends panel chosen on the page go into the address, so that a later link to the room's chat shows it", async () => {
  await resetService();
  const context = await newContext();
  const page = await openWindow(context, server.origin, "/app/chat?mode=room&roomId=room-a");
  const problems = watchProblems(page);
  await page.locator("h1#chat-page-title").waitFor();
  const roomChat = "/api/chat/rooms/chat-room-room-a/messages";
  await waitForRequests(roomChat, 1);
  const modes = page.getByRole("group", { name: "Chat kind" });
  await modes.getByRole("button", { name: "Friends & groups" }).click();
  await page.waitForURL((url) => url.search === "?mode=direct&roomId=room-a");
  await modes.getByRole("button", { name: "Friends & groups", pressed: true }).waitFor();
  await modes.getByRole("button", { name: "Friends", exact: true }).click();
  await page.waitForURL((url) => url.search === "?mode=direct&roomId=room-a&friends=1");
  const before = (await serviceRequests(service)).filter((request) => request.path.startsWith(roomChat)).length;

  await clickLinkTo(page, "/app/chat?mode=room&roomId=room-a");
  await page.waitForURL((url) => url.search === "?mode=room&roomId=room-a");
  await modes.getByRole("button", { name: "Project room", pressed: true }).waitFor();
  await waitForRequests(roomChat, before + 1);
  assert.equal(await modes.getByRole("button", { name: "Friends", exact: true, pressed: true }).count(), 0, "the friends panel is closed, as the address says");
  assert.deepEqual(problems, []);
  await context.close();
});

const chatOpens = (calls) =>
  calls.filter((call) => call.name === "open_widget_window" && call.args.input?.bubbleType === "chat").map((call) => call.args.input);
const handOffRecords = (calls) =>
  calls.filter((call) => call.name === "record_widget_usage_event" && call.args.input?.eventType === "handoff:legacy-communication").map((call) => call.args.input.bubbleType);

test("the old hand-off address inside the main window opens the chat widget for its room, then shows the room's work page, loaded or moved to", async () => {
  await resetService();
  const context = await newContext("ko");
  const page = await openWindow(context, server.origin, "/app/desktop/communication?roomId=room-b");
  const problems = watchProblems(page);
  await page.waitForURL((url) => url.pathname + url.search === "/app/project-room-work?roomId=room-b");
  await page.locator("h1#room-work-title").waitFor();
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.some((call) => call.name === "record_widget_usage_event" && call.args.input?.eventType === "handoff:legacy-communication"));
  let calls = await fakeCalls(page);
  assert.deepEqual(chatOpens(calls), [{ bubbleType: "chat", mode: "DEFAULT", selectedRoomId: "room-b", windowId: "chat" }]);
  assert.deepEqual(handOffRecords(calls), ["chat"]);
  if (screenshots) await page.screenshot({ path: join(screenshots, "old-hand-off-work-page-ko.png") });

  // Reached by a move, without a room: the active room's chat, and home.
  await clickLinkTo(page, "/app/desktop/communication");
  await page.waitForURL((url) => url.pathname === "/app" && url.search === "");
  await page.locator("h1#dashboard-title").waitFor();
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.filter((call) => call.name === "record_widget_usage_event" && call.args.input?.eventType === "handoff:legacy-communication").length === 2);
  calls = await fakeCalls(page);
  assert.deepEqual(chatOpens(calls).at(-1), { bubbleType: "chat", mode: "DEFAULT", selectedRoomId: "room-b", windowId: "chat" });
  assert.equal(chatOpens(calls).length, 2);
  assert.deepEqual(problems, []);
  await context.close();
});

test("the old hand-off address in a browser goes to the room's chat and opens no widget", async () => {
  await resetService();
  const context = await newContext();
  await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" } });
  const page = await context.newPage();
  await page.goto(`${server.origin}/app/desktop/communication?roomId=room-a`, { waitUntil: "load" });
  await page.waitForURL((url) => url.pathname + url.search === "/app/chat?mode=room&roomId=room-a");
  await page.locator("h1#chat-page-title").waitFor();
  await context.close();
});
