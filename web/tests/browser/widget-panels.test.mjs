// A bubble window in the browser against the fake shell and the fake service: a to-do added in the
// panel reaches the service and shows after the reload.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { deadline, fakeCalls, openWindow, proxyServiceRoutes, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

// The build's service address, whatever it is, is answered by the fake service.
const routeServiceToFake = (context) => proxyServiceRoutes(context, server, service, { cors: true, letGo: "none" });

// A bubble's page in a window of the bubble's own size, as the shell opens it. The bubble tilts
// towards the pointer in a 120 ms transition: in a window the size of a screen that moved the add
// button in its corner 23 px between a click's press and its release, and the click went to the
// frame around it; in the bubble's own window it moves about 2 px.
const bubbleWindowSizes = { todo: { width: 368, height: 404 }, schedule: { width: 368, height: 384 } };
const bubbleContext = (bubble) => browser.newContext({ viewport: bubbleWindowSizes[bubble] });

test("the to-do bubble adds a task at the service and lists it", async () => {
  const context = await bubbleContext("todo");
  // The texts looked for are Korean: the language chosen in the app.
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", "ko");` });
  await routeServiceToFake(context);
  const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=todo&windowId=todo", {
    label: "teroa-widget-todo",
    replies: {
      get_widget_window_state: { activeBubble: "todo", mode: "DEFAULT", alwaysOnTop: false, windowVisible: true },
      // No time limit on the reads: on a loaded machine a slow answer still counts.
      read_widget_pref: { valueJson: JSON.stringify({ profile: "balanced", platform: "linux" }) },
    },
  });
  const problems = watchProblems(page);
  await page.getByText("Write the weekly report").waitFor({ timeout: deadline });
  const input = page.getByPlaceholder("할 일을 입력하세요");
  await input.fill("브라우저에서 추가한 할 일");
  await page.getByRole("button", { name: "추가", exact: true }).click();
  await page.locator(".teroa-widget-row-label", { hasText: "브라우저에서 추가한 할 일" }).waitFor({ timeout: deadline });
  const posted = service.requests.filter((entry) => entry.method === "POST" && entry.path === "/api/tasks");
  assert.equal(posted.length, 1);
  assert.deepEqual(posted[0].body, { status: "TODO", title: "브라우저에서 추가한 할 일" });
  assert.equal(await input.inputValue(), "");
  const usage = (await fakeCalls(page)).filter((call) => call.name === "record_widget_usage_event").map((call) => call.args.input.eventType);
  assert.ok(usage.includes("todo:create"), usage.join(", "));
  // The bubble's card reports itself for click-through, its corners are left to the desktop.
  const rects = (await fakeCalls(page)).filter((call) => call.name === "set_widget_interactive_rects");
  assert.ok(rects.length > 0);
  const corner = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
  assert.equal(corner, "rgba(0, 0, 0, 0)");
  assert.deepEqual(problems, []);
  await context.unrouteAll({ behavior: "ignoreErrors" });
  await context.close();
});

// A bubble of the sample data as a user first sees it.
async function openSampleBubble(bubble, locale, extra = "") {
  const context = await bubbleContext(bubble);
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", ${JSON.stringify(locale)});` });
  await routeServiceToFake(context);
  const page = await openWindow(context, server.origin, `/desktop-widget/?bubble=${bubble}&windowId=${bubble}${extra}`, {
    label: `teroa-widget-${bubble}`,
    replies: {
      get_widget_window_state: { activeBubble: bubble, mode: "DEFAULT", alwaysOnTop: false, windowVisible: true },
      read_widget_pref: { valueJson: JSON.stringify({ profile: "balanced", platform: "linux" }) },
    },
  });
  return { context, page };
}

test("checking a sample to-do in the bubble sends its state and marks the task done", async () => {
  const { context, page } = await openSampleBubble("todo", "en");
  const problems = watchProblems(page);
  await page.getByRole("button", { name: "Mark Write the weekly report done" }).click({ timeout: deadline });
  await page.getByText("Write the weekly report").waitFor({ state: "detached", timeout: deadline });
  const sent = () => service.requests.filter((entry) => entry.method === "PATCH");
  const state = sent().find((entry) => entry.path.startsWith("/api/widget/items/"));
  assert.ok(state, sent().map((entry) => entry.path).join(", "));
  assert.match(state.path, /^\/api\/widget\/items\/[0-9a-f-]{36}\/state$/);
  assert.deepEqual({ ...state.body, itemId: undefined }, { bubbleType: "TODO", itemId: undefined, itemType: "TASK", state: "CONFIRMED" });
  const toggled = sent().find((entry) => entry.path === `/api/tasks/${state.body.itemId}`);
  assert.deepEqual(toggled?.body, { status: "DONE" });
  assert.deepEqual(problems, []);
  await context.unrouteAll({ behavior: "ignoreErrors" });
  await context.close();
});

test("the schedule bubble's sample rows each read with their title", async () => {
  const { context, page } = await openSampleBubble("schedule", "en", "&roomId=room-1");
  // Both of the room's rows: the card and one row under it.
  await page.locator(".teroa-schedule-card").waitFor({ timeout: deadline });
  await page.locator(".teroa-bubble-body .teroa-row-title").first().waitFor({ timeout: deadline });
  const titles = await page.locator(".teroa-schedule-card-title, .teroa-bubble-body .teroa-row-title").allTextContents();
  assert.equal(titles.length, 2, titles.join(" | "));
  assert.ok(titles.every((title) => title.trim().length > 0), titles.join(" | "));
  await context.unrouteAll({ behavior: "ignoreErrors" });
  await context.close();
});
