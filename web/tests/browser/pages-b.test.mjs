// The resource boards and a project room's work page in Chromium against the fake service, in
// Korean, English and Japanese at the main window's default size and its minimum: every control
// named, nothing cut off, the keyboard alone enough, and the service asked what the pages say.
// TEROA_SCREENSHOT_DIR keeps a screenshot of each view.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { controlService, deadline, pageLayoutFaults, proxyServiceRoutes, sampleSession, screenshots, seedStorage, startBrowserTestWorld, trackRequests, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

const control = (path, body) => controlService(service, path, body);

async function openPage(route, { locale, size = { width: 1280, height: 820 } }) {
  const context = await browser.newContext({ viewport: size, locale: "en-US" });
  await proxyServiceRoutes(context, server, service);
  await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" }, locale });
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  const settled = trackRequests(page);
  await page.goto(server.origin + route, { waitUntil: "load" });
  return { context, page, problems, settled };
}

// The service's record of a request once it has arrived (a page may send it after it has shown
// the change it carries).
async function received(method, path) {
  const started = Date.now();
  for (;;) {
    const entry = service.requests.find((request) => request.method === method && request.path === path);
    if (entry) return entry;
    if (Date.now() - started > deadline) throw new Error(`never received ${method} ${path}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Resolves once the service has been asked for each path (a page may ask after it has shown).
async function askedFor(paths) {
  const started = Date.now();
  while (!paths.every((path) => service.requests.some((entry) => entry.method === "GET" && entry.path === path))) {
    if (Date.now() - started > deadline) throw new Error(`never asked for ${paths.join(", ")}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Controls without an accessible name, and elements that stick out of the window or their box.
const layoutFaults = (page) =>
  pageLayoutFaults(page, {
    named: "a, button, input, select, textarea",
    placed: "button, a.button, .choice, select, input",
    cutOff: "button, a",
    column: ".app-main",
  });

async function keep(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, `${name}.png`) });
}

const languages = [
  { locale: "ko", board: "작업 보드", wbs: "WBS·일정", candidates: "AI 후보", settings: "설정·멤버", files: "파일" },
  { locale: "en", board: "Task board", wbs: "WBS and schedule", candidates: "AI candidates", settings: "Settings and members", files: "Files" },
  { locale: "ja", board: "タスクボード", wbs: "WBS・日程", candidates: "AI候補", settings: "設定・メンバー", files: "ファイル" },
];
const sizes = [
  { name: "1280x820", width: 1280, height: 820 },
  { name: "800x600", width: 800, height: 600 },
];

for (const texts of languages) {
  for (const size of sizes) {
    test(`the work page and the resource boards in ${texts.locale} at ${size.name}: named controls, nothing cut off`, async () => {
      await control("reset", {});
      const { context, page, problems, settled } = await openPage("/app/project-room-work?roomId=room-1", { locale: texts.locale, size });
      await page.locator(".work-card", { hasText: "Wait for the building permit" }).waitFor();
      // The blocked task sits in the review column.
      await page.locator('[data-column="review"] .work-card', { hasText: "Wait for the building permit" }).waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `work-board-${texts.locale}-${size.name}`);
      for (const [tab, ready, asks = []] of [
        [texts.wbs, ".wbs-chart-bar"],
        [texts.candidates, ".work-candidate-list .work-card"],
        // The settings panel asks for its lists once it has shown the members.
        [texts.settings, ".room-settings-people li", ["/api/project-rooms/room-1/invitations", "/api/friends"]],
      ]) {
        await page.getByRole("button", { name: tab, exact: true }).click();
        await page.locator(ready).first().waitFor();
        await askedFor(asks);
        // Every answer the tab asked for is in before the next step leaves the page.
        await settled();
        assert.deepEqual(await layoutFaults(page), [], tab);
        await keep(page, `work-${ready.replace(/[^a-z]+/g, "-")}-${texts.locale}-${size.name}`);
      }

      await page.goto(server.origin + "/app/resources", { waitUntil: "load" });
      await page.getByRole("heading", { name: texts.files }).waitFor();
      await settled();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `resources-${texts.locale}-${size.name}`);

      await page.goto(server.origin + "/app/project-room-resources?roomId=room-1", { waitUntil: "load" });
      await page.locator(".resources-item", { hasText: "2차 계약서" }).waitFor();
      await settled();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `room-resources-${texts.locale}-${size.name}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

test("the work page by keyboard alone: focus in page order, a new task, a card moved, a work-breakdown item reordered", async () => {
  await control("reset", {});
  const { context, page, problems, settled } = await openPage("/app/project-room-work?roomId=room-1", { locale: "en" });
  await page.locator(".work-card").first().waitFor();
  await page.locator(".app-bell-count").waitFor();
  // Tab reaches the page's controls in the order the page lists them.
  const inOrder = await page.evaluate(() =>
    [...document.querySelector(".room-work").querySelectorAll("a[href], button:not([disabled]), input, select")].map(
      (element) => element.getAttribute("aria-label") || element.labels?.[0]?.textContent.trim() || element.textContent.trim(),
    ),
  );
  await page.getByRole("button", { name: "Task board", exact: true }).focus();
  const reached = [inOrder[0]];
  for (let step = 1; step < inOrder.length; step += 1) {
    await page.keyboard.press("Tab");
    reached.push(
      await page.evaluate(() => {
        const element = document.activeElement;
        return element.getAttribute("aria-label") || element.labels?.[0]?.textContent.trim() || element.textContent.trim();
      }),
    );
  }
  assert.deepEqual(reached, inOrder);

  await page.getByRole("textbox", { name: "New task in To do" }).focus();
  await page.keyboard.type("Order the tile samples");
  await page.keyboard.press("Enter");
  await page.getByText("Task saved.").waitFor();
  const created = service.requests.find((entry) => entry.method === "POST" && entry.path === "/api/project-rooms/room-1/tasks");
  assert.deepEqual(created.body, { status: "TODO", title: "Order the tile samples" });

  const card = page.locator(".work-card", { hasText: "Wait for the building permit" });
  await card.getByRole("combobox", { name: "Column" }).focus();
  await page.keyboard.press("ArrowDown");
  await page.locator('[data-column="done"] .work-card', { hasText: "Wait for the building permit" }).waitFor();
  // The card moves at once; the change reaches the service with the request it sends.
  const moved = await received("PATCH", "/api/tasks/0a6f2d4e-3b1c-4e5a-9d7f-2c4b6a8e0f03");
  assert.deepEqual(moved.body, { status: "DONE" });

  await page.getByRole("button", { name: "WBS and schedule", exact: true }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Move Design up" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Move Design down" }).waitFor();
  await settled();
  // The item moves at once; the new order reaches the service after it.
  const reorder = await received("PATCH", "/api/project-rooms/room-1/wbs-items/reorder");
  assert.deepEqual(reorder.body.items.map((entry) => [entry.wbsItemId, entry.orderNo]), [
    ["wbs-g2", 1],
    ["wbs-g1", 2],
  ]);

  // The chart's end of a bar moves by a day per arrow key and is saved when the key is let go.
  const end = page.getByRole("slider", { name: "End of Design on the chart" });
  const before = await end.getAttribute("aria-valuenow");
  await end.focus();
  await page.keyboard.press("ArrowRight");
  await page.getByText("Period saved.").waitFor();
  assert.equal(Number(await end.getAttribute("aria-valuenow")), Number(before) + 1);
  const period = service.requests.find((entry) => entry.method === "POST" && entry.path === "/api/schedules");
  assert.equal(period.body.wbsItemId, "wbs-g2");
  // The item spanned its 7 days; now 8 (rounded, whatever the clock's summer time does).
  assert.equal(Math.round((Date.parse(period.body.endsAt) - Date.parse(period.body.startsAt)) / 86_400_000), 8);
  await settled();
  assert.deepEqual(problems, []);
  await context.close();
});

test("the resource board searches with the assistant by keyboard and opens a download in a new tab", async () => {
  await control("reset", {});
  const { context, page, problems } = await openPage("/app/resources", { locale: "en" });
  await page.getByRole("button", { name: "plan.md", exact: true }).waitFor();
  await page.getByRole("searchbox", { name: "What to find" }).focus();
  await page.keyboard.type("schedule");
  await page.keyboard.press("Enter");
  await page.getByRole("list", { name: "AI search results" }).getByText("“schedule”", { exact: false }).waitFor();
  const search = service.requests.find((entry) => entry.method === "POST" && entry.path === "/api/ai/search-resource");
  assert.deepEqual(search.body, { query: "schedule", roomId: null, scope: "PERSONAL", topK: 5 });

  const opened = context.waitForEvent("page");
  await page.getByRole("button", { name: "Download plan.md" }).focus();
  await page.keyboard.press("Enter");
  const tab = await opened;
  await tab.waitForURL((url) => url.pathname === "/api/resources/resource-1/file");
  assert.equal(new URL(tab.url()).origin, "https://api.teroa.app");
  assert.deepEqual(problems, []);
  await context.close();
});
