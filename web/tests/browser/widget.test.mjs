// The widget page in the browser against the fake shell and the fake service: local-first data and
// the click-through rectangles.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { controlService, deadline, fakeCalls, openWindow, proxyServiceRoutes, sampleSession, serviceRequests, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

const control = (name, body) => controlService(service, name, body).then((reply) => reply.json());

// The build's service address, whatever it is, is answered by the fake service.
const routeServiceToFake = (context) => proxyServiceRoutes(context, server, service, { cors: true, letGo: "none" });

async function signedInContext() {
  const context = await browser.newContext();
  await context.addInitScript({
    content: `localStorage.setItem("teroa-auth-session", ${JSON.stringify(JSON.stringify(sampleSession))});`,
  });
  await routeServiceToFake(context);
  return context;
}

const cachedSummary = {
  context: { mode: "PERSONAL", selectedRoomId: null },
  bubbles: [],
  tasks: [{ id: "cached-1", title: "Task from the local cache", status: "TODO" }],
};

test("a bubble shows its cached items while the service is slow, and the fresh ones once it answers", async () => {
  await control("reset", {});
  // Answered 3 s after the request, and not before the cached row is on screen.
  await control("delay", { method: "GET", path: "/api/tasks", ms: 3000, hold: true });
  const context = await signedInContext();
  const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=todo&windowId=todo", {
    label: "teroa-widget-todo",
    replies: {
      read_widget_summary_cache: { cachedAt: new Date().toISOString(), summaryJson: JSON.stringify(cachedSummary) },
      // No time limit on the reads, so the slow answer is taken when it comes.
      read_widget_pref: { valueJson: JSON.stringify({ profile: "balanced", platform: "linux" }) },
    },
  });
  const rows = page.locator(".teroa-widget-row-label");
  await rows.filter({ hasText: "Task from the local cache" }).waitFor({ timeout: deadline });
  assert.equal(await rows.filter({ hasText: "Write the weekly report" }).count(), 0);
  // The cached row can show before the request reaches the service, where it is held from its arrival.
  const askedForTasks = async () => (await serviceRequests(service)).some((request) => request.method === "GET" && request.path === "/api/tasks");
  for (const until = Date.now() + deadline; !(await askedForTasks()); ) {
    assert.ok(Date.now() < until, "the page never asked the service for its tasks");
    await new Promise((done) => setTimeout(done, 50));
  }
  assert.ok((await control("release", {})).data.released >= 1);
  await rows.filter({ hasText: "Write the weekly report" }).waitFor({ timeout: deadline });
  assert.equal(await rows.filter({ hasText: "Task from the local cache" }).count(), 0);
  await context.unrouteAll({ behavior: "ignoreErrors" });
  await context.close();
});

test("the page reports the rectangles of its interactive elements to the shell", async () => {
  await control("reset", {});
  const context = await signedInContext();
  const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=bar", { label: "teroa-widget-bar" });
  // The nav changes size as its data arrives; the last list sent follows it.
  await page.waitForFunction(
    () => {
      const nav = document.querySelector("nav[data-teroa-interactive]");
      const sent = window.__TEROA_FAKE__.calls.filter((call) => call.name === "set_widget_interactive_rects");
      if (!nav || sent.length === 0) return false;
      const box = nav.getBoundingClientRect();
      const rects = sent.at(-1).args.input.rects;
      return (
        rects.length === 1 &&
        Math.abs(rects[0].x - box.left) <= 0.5 &&
        Math.abs(rects[0].y - box.top) <= 0.5 &&
        Math.abs(rects[0].width - box.width) <= 0.5 &&
        Math.abs(rects[0].height - box.height) <= 0.5
      );
    },
    null,
    { timeout: deadline },
  );
  // Readiness came first, then the signed-in readiness.
  const ready = (await fakeCalls(page)).filter((call) => call.name === "app_ready").map((call) => call.args.input);
  assert.deepEqual(ready, [{ surfaceReadyOnly: true }, { qaAllWidgets: false, selectedRoomId: null }]);
  await context.unrouteAll({ behavior: "ignoreErrors" });
  await context.close();
});

const unread = (id, title, minutesAgo) => ({ id, title, body: `${title} body`, status: "UNREAD", sourceType: "SYSTEM", createdAt: new Date(Date.now() - minutesAgo * 60_000).toISOString() });
const inbox = (items) => ({ hasNext: false, items, page: 0, size: 20, totalPages: 1 });

// Every text the pop label showed, from the page's first script on.
const recordPops = `(() => {
  window.__pops = [];
  new MutationObserver(() => {
    const text = document.querySelector(".teroa-bar-pop")?.textContent ?? null;
    if (text !== null && window.__pops.at(-1) !== text) window.__pops.push(text);
    if (text === null && window.__pops.at(-1) !== null && window.__pops.length) window.__pops.push(null);
  }).observe(document, { childList: true, subtree: true, characterData: true });
})();`;

// The profile of the bar's pop label test: like the default one it shows the bar first without
// reading any notification (for 1200 ms), but it sets no time limit on the reads. Under the default
// one's 650 ms a scan held up on a loaded machine counts as an empty answer, and nothing reads the
// notices again until an event comes, so the first count could never show.
const deferredUnlimitedProfile = { valueJson: JSON.stringify({ profile: "aggressive", platform: "linux" }) };

test("the bell's pop label pops when the unread count rises above the first count a scan gave, not for that first count", async () => {
  await controlService(service, "reset", {});
  await controlService(service, "reply", { method: "GET", path: "/api/notifications", data: inbox([unread("n-0", "Title n0", 5)]) });
  const context = await browser.newContext({ viewport: { width: 640, height: 640 } });
  await routeServiceToFake(context);
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", "en");\n${recordPops}` });
  const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=bar", {
    label: "teroa-widget-bar",
    replies: {
      get_widget_bar_items: [{ activeBubble: "todo", windowId: "todo", mode: "MINIMIZED", windowVisible: false, alwaysOnTop: true }],
      read_widget_pref: deferredUnlimitedProfile,
    },
  });
  const problems = watchProblems(page);
  await page.locator(".teroa-bar-bell .teroa-bar-badge", { hasText: "1" }).waitFor({ timeout: deadline });
  // The count rises: a second notice comes and the bar reads its notices again.
  await controlService(service, "reply", { method: "GET", path: "/api/notifications", data: inbox([unread("n-1", "Title n1", 0), unread("n-0", "Title n0", 5)]) });
  await page.evaluate(() => window.__TEROA_FAKE__.emitFromShell("teroa-widget-bar-items-changed", []));
  await page.locator(".teroa-bar-pop", { hasText: "Title n1" }).waitFor({ timeout: deadline });
  assert.deepEqual(await page.evaluate(() => window.__pops), ["Title n1"], "only the rise popped");
  assert.ok((await serviceRequests(service)).some((request) => request.path === "/api/notifications"), "the count came from the service's scan");
  assert.deepEqual(problems.filter((problem) => problem.startsWith("script error")), []);
  await context.close();
});
