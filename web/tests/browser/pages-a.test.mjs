// The home dashboard, the AI inbox, the calendar and the sign-in pages in Chromium against the fake
// service: in Korean, English and Japanese with long texts, at the main window's default size and
// its minimum; every control named, focus in page order, the keyboard alone enough, nothing cut
// off. TEROA_SCREENSHOT_DIR keeps a screenshot of each case.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { controlService, deadline, pageLayoutFaults, proxyServiceRoutes, sampleSession, screenshots, seedStorage, serviceRequests, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

const control = (path, body) => controlService(service, path, body);
const requests = () => serviceRequests(service);
const page0 = (items) => ({ items, page: 0, size: 20, hasNext: false, totalPages: 1 });

// Texts as long as real ones get: room names, tasks and suggestions in Korean and Japanese.
async function seedLongTexts() {
  const now = new Date();
  const at = (hours) => new Date(now.getFullYear(), now.getMonth(), now.getDate(), hours, 0).toISOString();
  const rooms = [
    { id: "room-1", name: "서울 본사 리모델링 및 신규 협업 공간 설계 프로젝트 (2차 계약 포함)", status: "ACTIVE" },
    { id: "room-2", name: "東京支社オフィス移転に伴う社内システム統合プロジェクト", status: "PAUSED" },
  ];
  const tasks = [
    { id: "task-1", title: "고객사 담당자에게 2차 계약서 수정본과 일정 변경 요청 사항을 정리해서 보내기", status: "TODO", roomId: "room-1", dueAt: at(18) },
    { id: "task-2", title: "移転先オフィスのネットワーク配線図と機器リストを最終確認して共有する", status: "IN_PROGRESS", roomId: "room-2", dueAt: null },
  ];
  // The calendar opens on the day the page loads, which near midnight can be the next one: the
  // meeting then stands on both days.
  const soon = new Date(now.getTime() + 10 * 60_000);
  const meetingDays = soon.getDate() === now.getDate() ? [now] : [now, soon];
  const schedules = meetingDays.map((day, i) => {
    const on = (hours) => new Date(day.getFullYear(), day.getMonth(), day.getDate(), hours, 0).toISOString();
    return { id: `schedule-${i + 1}`, title: "프로젝트 중간 점검 회의 및 예산 재검토 (고객사 참석)", startsAt: on(14), endsAt: on(15), allDay: false, roomId: "room-1" };
  });
  await control("reply", { method: "GET", path: "/api/project-rooms", data: page0(rooms) });
  await control("reply", { method: "GET", path: "/api/tasks", data: page0(tasks) });
  await control("reply", { method: "GET", path: "/api/schedules", data: page0(schedules) });
  await control("reply", {
    method: "GET",
    path: "/api/memos",
    data: page0([{ id: "memo-1", body: "다음 주 화요일까지 디자인 시안 세 가지를 모두 받아서 비교표로 정리해 두기", status: "ACTIVE", updatedAt: now.toISOString() }]),
  });
  await control("reply", {
    method: "GET",
    path: "/api/agent/suggestions",
    data: [
      { id: "suggestion-1", suggestionType: "TASK", status: "DRAFT", payload: { title: "회의록을 바탕으로 다음 단계 작업 목록과 담당자별 마감일을 정리하기" }, createdAt: new Date(now - 300_000).toISOString() },
      { id: "suggestion-2", suggestionType: "SCHEDULE", status: "DRAFT", payload: { title: "来週金曜日にクライアントとのレビュー会議を設定する" }, createdAt: new Date(now - 7_200_000).toISOString() },
    ],
  });
}

async function openPage(route, { locale, size = { width: 1280, height: 820 }, signedIn = true } = {}) {
  const context = await browser.newContext({ viewport: size, locale: "en-US" });
  await proxyServiceRoutes(context, server, service, {
    letGo: "any",
    fetchOptions: (request) => ({ method: request.method(), headers: request.headers(), postData: request.postData() ?? undefined }),
  });
  const session = { ...sampleSession, clientType: "WEB" };
  await seedStorage(context, { session: signedIn ? session : null, locale: locale ?? null });
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  await page.goto(server.origin + route, { waitUntil: "load" });
  return { context, page, problems };
}

// Controls without an accessible name, and elements that stick out of the window or their box.
const layoutFaults = (page) =>
  pageLayoutFaults(page, {
    named: "a, button, input, select, textarea, [role=radio], [role=dialog], [role=group]",
    placed: "button, a.button, .choice, select, input",
    cutOff: ":not(select, input)",
  });

// Tab from the top reaches every enabled control in the order the page lists them.
async function assertFocusOrder(page) {
  const inOrder = await page.evaluate(() =>
    [...document.querySelectorAll("a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea")]
      .filter((element) => element.getBoundingClientRect().width > 0)
      .map((element, index) => (element.dataset.focusIndex = String(index))),
  );
  await page.evaluate(() => document.activeElement?.blur());
  const reached = [];
  for (let step = 0; step < inOrder.length; step += 1) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement?.dataset.focusIndex ?? null));
  }
  assert.deepEqual(reached, inOrder);
}

async function keep(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, `${name}.png`), fullPage: true });
}

const languages = [
  { locale: "ko", dashboard: "내 보드", inbox: "AI 제안함", calendar: "캘린더", addEvent: "일정 추가" },
  { locale: "en", dashboard: "My board", inbox: "AI inbox", calendar: "Calendar", addEvent: "Add event" },
  { locale: "ja", dashboard: "マイボード", inbox: "AI提案箱", calendar: "カレンダー", addEvent: "予定を追加" },
];
const sizes = [
  { name: "1280x820", width: 1280, height: 820 },
  { name: "800x600", width: 800, height: 600 },
];

for (const words of languages) {
  for (const size of sizes) {
    test(`dashboard, inbox and calendar in ${words.locale} at ${size.name}: named controls, nothing cut off, long texts`, async () => {
      await control("reset", {});
      await seedLongTexts();
      const { context, page, problems } = await openPage("/app/", { locale: words.locale, size });
      await page.getByRole("heading", { name: words.dashboard }).waitFor();
      await page.locator('[data-card="today-todos"] .dashboard-row-title', { hasText: "고객사 담당자" }).waitFor();
      await page.locator('[data-card="quick-memo"] .dashboard-row-title').first().waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `dashboard-${words.locale}-${size.name}`);
      await page.locator(".dashboard-head .button").click();
      await page.locator(".dashboard-palette").waitFor();
      // A hidden card stays on the board, dimmed, while the board is edited.
      await page.locator('[data-card="schedule"] .dashboard-card-visibility').click();
      await page.locator('[data-card="schedule"].is-hidden').waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `dashboard-edit-${words.locale}-${size.name}`);

      await page.goto(`${server.origin}/app/agent/`);
      await page.getByRole("heading", { name: words.inbox, exact: true }).waitFor();
      await page.locator(".agent-inbox-item-title", { hasText: "회의록을" }).waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `agent-${words.locale}-${size.name}`);

      await page.goto(`${server.origin}/app/calendar/?roomId=room-1`);
      await page.locator(".calendar-entry-title", { hasText: "프로젝트 중간 점검" }).waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `calendar-${words.locale}-${size.name}`);
      await page.getByRole("button", { name: words.addEvent }).click();
      await page.getByRole("dialog").waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `calendar-editor-${words.locale}-${size.name}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

for (const { locale, route, heading } of [
  { locale: "ko", route: "/login/", heading: "Teroa" },
  { locale: "ja", route: "/login/", heading: "Teroa" },
  { locale: "en", route: "/calendar/google/callback/", heading: "Connecting Google Calendar" },
  { locale: "ko", route: "/auth/callback/", heading: "Teroa" },
]) {
  test(`the page ${route} in ${locale} stands in the page frame: its language, named controls`, async () => {
    const { context, page, problems } = await openPage(route, { locale, signedIn: false, size: { width: 800, height: 600 } });
    await page.getByRole("heading", { name: heading }).waitFor();
    assert.equal(await page.getAttribute("html", "lang"), locale);
    assert.ok(["light", "dark"].includes(await page.getAttribute("html", "data-theme")));
    if (route === "/login/") await page.getByRole("button", { name: locale === "ko" ? "구글로 로그인" : "Googleでログイン" }).waitFor();
    else await page.getByRole("alert").waitFor();
    assert.deepEqual(await layoutFaults(page), []);
    await keep(page, `${route.replace(/\//g, "_")}-${locale}`);
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("the calendar by keyboard alone: focus in page order, a new event typed and saved", async () => {
  await control("reset", {});
  const { context, page, problems } = await openPage("/app/calendar/", { locale: "en" });
  await page.locator(".calendar-entry-title", { hasText: "Team meeting" }).waitFor();
  await page.locator(".app-bell-count").waitFor();
  await assertFocusOrder(page);
  await page.getByRole("button", { name: "Add event" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("dialog").waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.closest(".field")?.textContent?.startsWith("Title")), true);
  await page.keyboard.type("Dentist");
  await page.keyboard.press("Enter");
  await page.getByText("Event saved.").waitFor();
  const posted = (await requests()).filter((entry) => entry.method === "POST" && entry.path === "/api/schedules");
  assert.equal(posted.length, 1);
  assert.equal(posted[0].body.title, "Dentist");
  assert.equal(posted[0].body.allDay, false);
  assert.equal(new Date(posted[0].body.startsAt).getHours(), 10);
  assert.deepEqual(problems, []);
  await context.close();
});

test("the inbox by keyboard alone: filters and approval reach the service", async () => {
  await control("reset", {});
  const { context, page, problems } = await openPage("/app/agent/", { locale: "en" });
  await page.getByText("Send the weekly report to the client").waitFor();
  await page.locator(".app-bell-count").waitFor();
  await assertFocusOrder(page);
  // Two suggestions, the held one and the daily summary; the task suggestion without a title is left out.
  assert.equal(await page.locator(".agent-inbox-item").count(), 4);
  assert.equal(await page.getByText("Untitled").count(), 0);
  await page.getByRole("button", { name: /^On hold/ }).focus();
  await page.keyboard.press("Enter");
  await page.getByText("Exports must keep the original file names").waitFor();
  await page.getByRole("button", { name: /^All/ }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Approve: Send the weekly report to the client" }).focus();
  await page.keyboard.press("Enter");
  await page.getByText("Approved.").waitFor();
  const patched = (await requests()).filter((entry) => entry.method === "PATCH" && entry.path === "/api/agent/suggestions/9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e01");
  assert.deepEqual(patched.map((entry) => entry.body), [{ action: "APPROVE" }]);
  await page.getByText("Send the weekly report to the client").waitFor({ state: "detached" });
  assert.deepEqual(problems, []);
  await context.close();
});

test("the dashboard by keyboard alone: a note added, a card moved and remembered", async () => {
  await control("reset", {});
  const { context, page, problems } = await openPage("/app/", { locale: "en" });
  await page.locator('[data-card="quick-memo"] .dashboard-row-title', { hasText: "Call the client back" }).waitFor();
  await page.locator(".app-bell-count").waitFor();
  await assertFocusOrder(page);
  await page.getByRole("textbox", { name: "New note" }).focus();
  await page.keyboard.type("Order the new chairs");
  const created = page.waitForRequest((request) => request.method() === "POST" && new URL(request.url()).pathname === "/api/memos");
  await page.keyboard.press("Enter");
  assert.deepEqual((await created).postDataJSON(), { body: "Order the new chairs" });
  await page.getByRole("button", { name: "Edit board" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Move Focus time earlier" }).focus();
  await page.keyboard.press("Enter");
  const board = await page.evaluate(() => JSON.parse(localStorage.getItem("teroa.dashboard.board.v2")).widgetIds);
  assert.deepEqual(board.slice(2, 5), ["schedule", "focus-stats", "room-progress"]);
  assert.deepEqual(problems, []);
  await context.close();
});

test("the dashboard asks a refused user to sign in, and an offline one to retry", async () => {
  await control("reset", {});
  await control("fail", { method: "GET", path: "/api/dashboard/work", status: 503, message: "Board store is down", times: 1 });
  const { context, page } = await openPage("/app/", { locale: "en" });
  await page.getByText("Board store is down").waitFor();
  await page.getByRole("button", { name: "Try again" }).click();
  await page.locator('[data-card="today-summary"]').waitFor();
  await context.close();
});

test("dragging a card with the pointer moves it onto another card's place, or off the board", async () => {
  await control("reset", {});
  const { context, page, problems } = await openPage("/app/", { locale: "en" });
  await page.locator('[data-card="quick-memo"] .dashboard-row-title').waitFor();
  await page.getByRole("button", { name: "Edit board" }).click();
  const drag = async (from, to) => {
    const start = await page.locator(`[data-card="${from}"] .dashboard-card-head h2`).boundingBox();
    await page.mouse.move(start.x + 10, start.y + start.height / 2);
    await page.mouse.down();
    await page.mouse.move(start.x + 20, start.y + start.height / 2, { steps: 4 });
    const target = await page.locator(to).boundingBox();
    await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2, { steps: 8 });
    await page.mouse.up();
  };
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("teroa.dashboard.board.v2"))?.widgetIds ?? null);
  await drag("quick-memo", '[data-card="today-summary"]');
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("teroa.dashboard.board.v2") ?? "null")?.widgetIds?.[0] === "quick-memo");
  assert.deepEqual((await stored()).slice(0, 2), ["quick-memo", "today-summary"]);
  // The remove zone shows once the drag has started.
  const start = await page.locator('[data-card="schedule"] .dashboard-card-head h2').boundingBox();
  await page.mouse.move(start.x + 10, start.y + start.height / 2);
  await page.mouse.down();
  await page.mouse.move(start.x + 20, start.y + start.height / 2, { steps: 4 });
  const zone = await page.locator("[data-remove-zone]").boundingBox();
  await page.mouse.move(zone.x + zone.width / 2, zone.y + zone.height / 2, { steps: 8 });
  await page.mouse.up();
  await page.locator('[data-card="schedule"]').waitFor({ state: "detached" });
  assert.equal((await stored()).includes("schedule"), false);
  assert.deepEqual(problems, []);
  await context.close();
});
