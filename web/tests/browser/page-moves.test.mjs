// Moving between the member pages inside one document: the main window (with the fake bridge) and a
// plain browser walk the routes through the navigation, the room switcher, a notification's target
// and Back/Forward, and the main window signs out to "/login". TEROA_SCREENSHOT_DIR keeps a
// screenshot of a page reached by a move. The document is never loaded again (a marker on window and on the frame's
// element survives), the realtime client connects once, the launch runs once and the loops keep
// their timers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { controlService, fakeCalls, openWindow, proxyServiceRoutes, sampleSession, seedStorage, serviceRequests, startBrowserTestWorld, waitUntil, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;
const screenshots = process.env.TEROA_SCREENSHOT_DIR;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
  if (screenshots) await mkdir(screenshots, { recursive: true });
});

async function keep(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, `${name}.png`) });
}

after(() => closeWorld?.());

const control = (path, body) => controlService(service, path, body);

const rooms = [
  { id: "room-1", name: "Sample project room", status: "ACTIVE" },
  { id: "room-2", name: "Second room", status: "ACTIVE" },
];
const friendRequest = { id: "notification-2", title: "Friend request", body: "Colleague wants to connect", status: "UNREAD", sourceType: "FRIEND_REQUEST", sourceId: "user-2", createdAt: new Date().toISOString() };

// Every interval the page starts, and whether it was stopped: the loops' timers.
const intervalLog = `(() => {
  const start = window.setInterval.bind(window);
  const stop = window.clearInterval.bind(window);
  window.__intervals = [];
  window.setInterval = (handler, ms, ...rest) => {
    const id = start(handler, ms, ...rest);
    window.__intervals.push({ id, ms: Number(ms) || 0, cleared: false });
    return id;
  };
  window.clearInterval = (id) => {
    for (const entry of window.__intervals) if (entry.id === id) entry.cleared = true;
    return stop(id);
  };
})();`;

// The realtime endpoint answers the STOMP handshake; every connection is counted.
async function answerRealtime(context) {
  const connections = { count: 0 };
  await context.routeWebSocket(
    (url) => url.pathname === "/ws",
    (socket) => {
      connections.count += 1;
      socket.onMessage((message) => {
        const text = String(message);
        if (text.startsWith("CONNECT") || text.startsWith("STOMP")) socket.send("CONNECTED\nversion:1.2\nheart-beat:0,0\n\n\u0000");
      });
    },
  );
  return connections;
}

async function newContext() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, locale: "en-US" });
  await proxyServiceRoutes(context, server, service, { letGo: "any" });
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", "en");\n${intervalLog}` });
  return context;
}

// Marks the document and the frame's element; a document load or a rebuilt frame loses the marks.
const markDocument = (page) =>
  page.evaluate(() => {
    window.__documentMark = { at: performance.now() };
    document.querySelector(".app-shell").__frameMark = true;
  });
const marks = (page) =>
  page.evaluate(() => ({ document: Boolean(window.__documentMark), frame: Boolean(document.querySelector(".app-shell")?.__frameMark) }));
const liveLoopTimers = (page) =>
  page.evaluate(() => window.__intervals.filter((entry) => entry.ms >= 30_000 && !entry.cleared).map((entry) => `${entry.id}:${entry.ms}`));
const startedLoopTimers = (page) => page.evaluate(() => window.__intervals.filter((entry) => entry.ms >= 30_000).length);

// A move by `act`, then the page at `address` with its heading, in the same document and frame.
async function move(page, act, { address, heading }) {
  await act();
  await page.waitForURL((url) => url.pathname + url.search === address);
  await page.locator(`h1#${heading}`).waitFor();
  assert.deepEqual(await marks(page), { document: true, frame: true }, `moving to ${address}`);
}

const nav = (page, name) => () => page.getByRole("navigation").getByRole("link", { name, exact: true }).click();

test("the main window moves between every member page in one document: one socket, one launch, the loops' timers kept", async () => {
  await control("reset", {});
  await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
  await control("reply", { method: "GET", path: "/api/project-rooms/room-2", data: rooms[1] });
  await control("reply", { method: "GET", path: "/api/notifications", data: { hasNext: false, items: [friendRequest], page: 0, size: 20, totalPages: 1 } });
  const context = await newContext();
  const realtime = await answerRealtime(context);
  const page = await openWindow(context, server.origin, "/app/project-rooms");
  const problems = watchProblems(page);
  await page.locator("h1#project-rooms-title").waitFor();
  // The launch has opened the widget and started the loops.
  await page.waitForFunction(() => window.__TEROA__ && window.__intervals.filter((entry) => entry.ms >= 30_000).length >= 2);
  await page.locator(".app-room-name", { hasText: "Sample project room" }).waitFor();
  await markDocument(page);
  const timers = await liveLoopTimers(page);
  const startRequests = await serviceRequests(service);
  const contextWrites = startRequests.filter((request) => request.method === "PATCH" && request.path === "/api/widget/context");
  assert.deepEqual(contextWrites.map((request) => request.body), [{ selectedRoomId: "room-1" }], "a page start sends the widget context once");

  await move(page, () => page.getByRole("link", { name: "New project room" }).click(), { address: "/app/project-rooms/new", heading: "new-room-title" });
  await move(page, () => page.getByRole("link", { name: "Cancel" }).click(), { address: "/app/project-rooms", heading: "project-rooms-title" });
  await move(page, () => page.locator(".project-rooms-list").getByRole("link", { name: /Second room/ }).click(), {
    address: "/app/project-room-work?roomId=room-2",
    heading: "room-work-title",
  });
  await page.locator(".app-room-name", { hasText: "Second room" }).waitFor();
  await move(page, nav(page, "Calendar"), { address: "/app/calendar?roomId=room-2", heading: "calendar-title" });
  // The switcher rewrites the room of the address.
  await move(
    page,
    async () => {
      await page.locator(".app-room").click();
      await page.getByRole("dialog").getByRole("button", { name: /Sample project room/ }).click();
    },
    { address: "/app/calendar?roomId=room-1", heading: "calendar-title" },
  );
  await keep(page, "page-moves-calendar-en");
  await move(page, nav(page, "Chat"), { address: "/app/chat?roomId=room-1&mode=room", heading: "chat-page-title" });
  await move(page, nav(page, "Resources"), { address: "/app/resources", heading: "resources-title" });
  await move(page, nav(page, "AI inbox"), { address: "/app/agent?roomId=room-1", heading: "agent-inbox-title" });
  await move(page, nav(page, "Settings"), { address: "/app/settings", heading: "settings-title" });
  await move(page, nav(page, "Project rooms"), { address: "/app/project-room-work?roomId=room-1", heading: "room-work-title" });
  // A notification's target.
  await move(
    page,
    async () => {
      await page.locator(".app-bell").click();
      await page.getByRole("button", { name: "Friend request" }).click();
    },
    { address: "/app/chat?mode=direct&friends=1", heading: "chat-page-title" },
  );
  await move(page, () => page.locator(".app-brand").click(), { address: "/app", heading: "dashboard-title" });
  // The history is real: Back and Forward return with the query.
  await move(page, () => page.goBack(), { address: "/app/chat?mode=direct&friends=1", heading: "chat-page-title" });
  await move(page, () => page.goBack(), { address: "/app/project-room-work?roomId=room-1", heading: "room-work-title" });
  await move(page, () => page.goBack(), { address: "/app/settings", heading: "settings-title" });
  await move(page, () => page.goForward(), { address: "/app/project-room-work?roomId=room-1", heading: "room-work-title" });

  assert.equal(realtime.count, 1, "the realtime client connected once");
  assert.deepEqual(await liveLoopTimers(page), timers, "the loops' timers run on as they were");
  assert.equal(await startedLoopTimers(page), timers.length, "no loop started again");
  const calls = await fakeCalls(page);
  const named = (name) => calls.filter((call) => call.name === name);
  assert.equal(named("open_widget_window").length, 1, "the bar opened once");
  assert.deepEqual(named("set_authenticated_surfaces_enabled").map((call) => call.args.input.enabled), [true]);
  assert.deepEqual(named("close_all_widget_windows"), []);

  // Signing out moves to sign-in in the same document; the frame goes and the widget with it.
  await page.locator(".app-profile").click();
  await page.getByRole("button", { name: "Sign out" }).click();
  await page.waitForURL((url) => url.pathname === "/login");
  await page.locator(".sign-in-card h1").waitFor();
  assert.deepEqual(await marks(page), { document: true, frame: false });
  await page.waitForFunction(() => window.__TEROA__ && window.__TEROA_FAKE__.calls.some((call) => call.name === "close_all_widget_windows"));
  assert.deepEqual(problems, []);
  await context.close();
});

test("a browser moves between the member pages in one document too, and a reload still opens the page", async () => {
  await control("reset", {});
  const context = await newContext();
  await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" } });
  const page = await context.newPage();
  const problems = watchProblems(page);
  await page.goto(`${server.origin}/app/resources`, { waitUntil: "load" });
  await page.locator("h1#resources-title").waitFor();
  await markDocument(page);
  await move(page, nav(page, "Project rooms"), { address: "/app/project-rooms", heading: "project-rooms-title" });
  await move(page, () => page.getByRole("link", { name: "New project room" }).click(), { address: "/app/project-rooms/new", heading: "new-room-title" });
  await move(page, nav(page, "Calendar"), { address: "/app/calendar", heading: "calendar-title" });
  await move(page, () => page.goBack(), { address: "/app/project-rooms/new", heading: "new-room-title" });
  assert.deepEqual(problems, []);
  await page.reload({ waitUntil: "load" });
  await page.locator("h1#new-room-title").waitFor();
  assert.equal((await marks(page)).document, false, "a reload is a new document");
  await context.close();
});

// One page start, loaded as a document: the frame, the launch and the page take the same room (the
// one the address names, else the first), and it goes to the widget context and the widget windows
// once, though the shell tells the window of the room it set.
const startPages = [
  { address: "/app", heading: "dashboard-title" },
  { address: "/app/project-room-work?roomId=room-1", heading: "room-work-title" },
  { address: "/app/chat?mode=room&roomId=room-1", heading: "chat-page-title" },
];

for (const { address, heading } of startPages) {
  test(`a start at ${address} sends the room to the widget context and the widgets once`, async () => {
    await control("reset", {});
    await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
    await control("reply", { method: "GET", path: "/api/project-rooms/room-1", data: rooms[0] });
    const context = await newContext();
    await answerRealtime(context);
    const page = await openWindow(context, server.origin, address);
    const problems = watchProblems(page);
    await page.locator(`h1#${heading}`).waitFor();
    await page.locator(".app-room-name", { hasText: "Sample project room" }).waitFor();
    // The start is over: the launch has started its loops and the frame has read its inbox.
    await page.waitForFunction(() => window.__TEROA__ && window.__intervals.filter((entry) => entry.ms >= 30_000).length >= 2);
    await waitUntil(async () => (await serviceRequests(service)).some((request) => request.path === "/api/me/invitations"), "the frame read its inbox");
    const writes = (await serviceRequests(service)).filter((request) => request.method === "PATCH" && request.path === "/api/widget/context");
    assert.deepEqual(writes.map((request) => request.body), [{ selectedRoomId: "room-1" }]);
    const widgets = (await fakeCalls(page)).filter((call) => call.name === "set_widget_room_context").map((call) => call.args.input);
    assert.ok(widgets.length <= 1 && widgets.every((input) => input.selectedRoomId === "room-1"), JSON.stringify(widgets));
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("a room chosen in the main window goes to the service once, though the shell tells every window of it", async () => {
  await control("reset", {});
  await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
  await control("reply", { method: "GET", path: "/api/project-rooms/room-2", data: rooms[1] });
  const context = await newContext();
  await answerRealtime(context);
  const idle = trackContextRequests(context);
  const page = await openWindow(context, server.origin, "/app/project-rooms");
  const problems = watchProblems(page);
  await page.locator(".app-room-name", { hasText: "Sample project room" }).waitFor();
  await page.waitForFunction(() => window.__TEROA__ && window.__intervals.filter((entry) => entry.ms >= 30_000).length >= 2);
  const widget = await openWindow(context, server.origin, "/desktop-widget/?bubble=todo&windowId=todo", { label: "teroa-widget-todo" });
  await widget.waitForFunction(() => window.__TEROA_FAKE__.listenerCount("teroa-widget-room-context-changed") > 0);
  await markDocument(page);
  await move(page, () => page.locator(".project-rooms-list").getByRole("link", { name: /Second room/ }).click(), {
    address: "/app/project-room-work?roomId=room-2",
    heading: "room-work-title",
  });
  await page.locator(".app-room-name", { hasText: "Second room" }).waitFor();
  // The widget window heard of the room from the shell and took it.
  await widget.waitForFunction(() => window.__TEROA_FAKE__.received.some((entry) => entry.event === "teroa-widget-room-context-changed" && entry.payload?.selectedRoomId === "room-2"));
  await waitUntil(async () => (await fakeCalls(widget)).some((call) => call.name === "store_active_project_room" && call.args.input.roomId === "room-2"), "the widget took the room");
  await idle();
  const writes = (await serviceRequests(service)).filter((request) => request.method === "PATCH" && request.path === "/api/widget/context");
  assert.deepEqual(writes.map((request) => request.body), [{ selectedRoomId: "room-1" }, { selectedRoomId: "room-2" }]);
  assert.deepEqual(problems, []);
  await context.close();
});

// Resolves once none of the context's requests is out; attach it before the first page opens.
function trackContextRequests(context) {
  let open = 0;
  context.on("request", () => (open += 1));
  context.on("requestfinished", () => (open -= 1));
  context.on("requestfailed", () => (open -= 1));
  return () => waitUntil(() => open <= 0, () => `${open} requests still out`);
}

const waitForRequest = (path) =>
  waitUntil(async () => (await serviceRequests(service)).some((request) => request.path + request.query === path), `a request for ${path}`);

// What the frame's start and a page's first load both read.
const sharedReads = ["/api/me", "/api/project-rooms", "/api/notifications?page=0&size=20&status=UNREAD", "/api/chat/rooms"];
// What the frame, the launch of the widget windows, the loops and some pages read in the main window.
const shellReads = ["/api/widget/context", "/api/me/privacy-consents"];

// A document loaded at a member page: the frame and the page read the user, the rooms, the unread
// notifications and the chat rooms once between them, and the page shows what it showed before
// (`shown`, a text of its own that comes from those answers).
const loadedPages = [
  { address: "/app", heading: "dashboard-title", shown: "0 of 1 done", reads: ["/api/project-rooms", "/api/notifications?page=0&size=20&status=UNREAD"] },
  { address: "/app/project-rooms", heading: "project-rooms-title", shown: "Sample project room", reads: ["/api/project-rooms"] },
  { address: "/app/project-room-work?roomId=room-1", heading: "room-work-title", shown: "Task board", reads: ["/api/me"] },
  { address: "/app/chat?mode=room&roomId=room-1", heading: "chat-page-title", shown: "Voice call", reads: ["/api/me", "/api/chat/rooms"] },
  { address: "/app/calendar", heading: "calendar-title", shown: "Connect Google Calendar", reads: ["/api/project-rooms"] },
  { address: "/app/agent", heading: "agent-inbox-title", shown: "Summarise today", reads: ["/api/project-rooms"] },
  { address: "/app/settings", heading: "settings-title", shown: "sample@example.com", reads: ["/api/me", "/api/project-rooms", "/api/me/privacy-consents"] },
  // The folders on this computer are shown inside the shell only.
  { address: "/app/resources", heading: "resources-title", shown: "allow local folders", reads: ["/api/me/privacy-consents"], shellOnly: true },
];

for (const inShell of [true, false]) {
  for (const { address, heading, shown, reads, shellOnly } of loadedPages) {
    if (shellOnly && !inShell) continue;
    test(`${inShell ? "the main window" : "a browser"} loaded at ${address} sends each of the start's reads once`, async () => {
      await control("reset", {});
      await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
      const context = await newContext();
      await answerRealtime(context);
      const idle = trackContextRequests(context);
      let page;
      if (inShell) page = await openWindow(context, server.origin, address);
      else {
        await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" } });
        page = await context.newPage();
        await page.goto(server.origin + address, { waitUntil: "load" });
      }
      const problems = watchProblems(page);
      await page.locator(`h1#${heading}`).waitFor();
      await page.locator("main", { hasText: shown }).waitFor();
      // The frame's last reads are out, the page has shown its first load, and nothing is still
      // on its way to the service.
      await waitForRequest("/api/me/invitations?status=PENDING");
      await waitForRequest("/api/chat/rooms");
      await idle();
      const sent = (await serviceRequests(service)).filter((request) => request.method === "GET").map((request) => request.path + request.query);
      // In the main window the launch and the loops read some of them too.
      const counted = inShell ? [...sharedReads, ...shellReads] : sharedReads;
      for (const path of counted) assert.equal(sent.filter((each) => each === path).length, 1, `GET ${path}, read at the start by the frame${reads.includes(path) ? " and the page" : ""}${shellReads.includes(path) ? " and the launch or the loops" : ""}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

test("after a start at the rooms list, the list reached again by moves reads the rooms from the service", async () => {
  await control("reset", {});
  await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: rooms, page: 0, size: 20, totalPages: 1 } });
  const context = await newContext();
  await answerRealtime(context);
  const page = await openWindow(context, server.origin, "/app/project-rooms");
  const problems = watchProblems(page);
  await page.locator(".project-rooms-list", { hasText: "Sample project room" }).waitFor();
  await waitForRequest("/api/me/invitations?status=PENDING");
  const roomReads = async () => (await serviceRequests(service)).filter((request) => request.method === "GET" && request.path + request.query === "/api/project-rooms").length;
  assert.equal(await roomReads(), 1, "the frame and the list read the rooms once");
  await markDocument(page);
  await move(page, () => page.getByRole("link", { name: "New project room" }).click(), { address: "/app/project-rooms/new", heading: "new-room-title" });
  // The answer changed meanwhile: the list shows the service's, not the start's.
  await control("reply", { method: "GET", path: "/api/project-rooms", data: { hasNext: false, items: [...rooms, { id: "room-3", name: "Third room", status: "ACTIVE" }], page: 0, size: 20, totalPages: 1 } });
  await move(page, () => page.getByRole("link", { name: "Cancel" }).click(), { address: "/app/project-rooms", heading: "project-rooms-title" });
  await page.locator(".project-rooms-list", { hasText: "Third room" }).waitFor();
  assert.equal(await roomReads(), 2);
  assert.deepEqual(problems, []);
  await context.close();
});
