// The member pages' frame in Chromium against the fake service, in Korean, English and Japanese, at
// the main window's default size and a narrow one: every control named, focus in page order, the
// keyboard alone enough, nothing cut off. TEROA_SCREENSHOT_DIR keeps a screenshot of each case.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import {
  controlService,
  deadline,
  openWindow,
  pageLayoutFaults,
  proxyServiceRoutes,
  sampleSession,
  screenshots,
  seedStorage,
  serviceRequests,
  startBrowserTestWorld,
  watchProblems,
} from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

const control = (path, body) => controlService(service, path, body);

// Until the check holds, or the deadline.
async function eventually(check) {
  for (const end = Date.now() + deadline; Date.now() < end; await new Promise((done) => setTimeout(done, 50))) {
    if (await check()) return;
  }
  assert.fail("the condition did not hold before the deadline");
}

const longRooms = [
  { id: "room-1", name: "서울 본사 리모델링 및 신규 협업 공간 설계 프로젝트 (2차 계약 포함)", status: "ACTIVE" },
  { id: "room-2", name: "東京支社オフィス移転に伴う社内システム統合プロジェクト", status: "PAUSED" },
];

// A context whose pages reach the fake service wherever the build points them, signed in (or not)
// and with a stored language.
async function openFrame(route, { locale, signedIn = true, size = { width: 1280, height: 820 } } = {}) {
  const context = await browser.newContext({ viewport: size, locale: "en-US" });
  await proxyServiceRoutes(context, server, service, { letGo: "any" });
  const session = { ...sampleSession, user: { id: "user-1", name: "Sample User", locale: "ko" } };
  await seedStorage(context, { session: signedIn ? session : null, locale: locale ?? null });
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  await page.goto(server.origin + route, { waitUntil: "load" });
  return { context, page, problems };
}

// Controls without an accessible name, and elements that stick out of the window or their box.
const layoutFaults = (page) =>
  pageLayoutFaults(page, { named: "a, button, input, select, textarea, [role=radio]", placed: "button, a.button, .choice" });

async function keep(page, name) {
  if (screenshots) await page.screenshot({ path: join(screenshots, `${name}.png`) });
}

const languages = [
  { locale: "ko", calendar: "캘린더", selectRoom: "프로젝트룸 선택" },
  { locale: "en", calendar: "Calendar", selectRoom: "Choose a project room" },
  { locale: "ja", calendar: "カレンダー", selectRoom: "プロジェクトルームを選択" },
];
const sizes = [
  { name: "1280x820", width: 1280, height: 820 },
  { name: "800x600", width: 800, height: 600 },
];

for (const { locale, calendar } of languages) {
  for (const size of sizes) {
    test(`the frame in ${locale} at ${size.name}: named controls, nothing cut off, with long room names`, async () => {
      await control("reset", {});
      await control("reply", { method: "GET", path: "/api/project-rooms", data: { items: longRooms, page: 0, size: 20, hasNext: false, totalPages: 1 } });
      await control("reply", { method: "GET", path: "/api/widget/context", data: { selectedRoomId: "room-1" } });
      const { context, page, problems } = await openFrame("/app/", { locale, size });
      await page.getByRole("link", { name: calendar }).waitFor();
      await page.locator(".app-room-name", { hasText: "서울 본사" }).waitFor();
      assert.equal(await page.getAttribute("html", "lang"), locale);
      assert.match(await page.getByRole("link", { name: calendar }).getAttribute("href"), /^\/app\/calendar\?roomId=room-1$/);
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `frame-${locale}-${size.name}`);

      await page.locator(".app-bell").click();
      await page.locator(".notification-panel").waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `notifications-${locale}-${size.name}`);
      await page.keyboard.press("Escape");

      await page.locator(".app-profile").click();
      await page.locator(".profile-menu").waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `profile-${locale}-${size.name}`);
      await page.keyboard.press("Escape");

      await page.locator(".app-room").click();
      await page.getByRole("dialog").waitFor();
      assert.deepEqual(await layoutFaults(page), []);
      await keep(page, `switcher-${locale}-${size.name}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

test("focus follows the page and the keyboard alone switches the language and the room", async () => {
  await control("reset", {});
  const { context, page, problems } = await openFrame("/app/calendar", { locale: "en" });
  await page.getByRole("link", { name: "Calendar" }).waitFor();
  // The sample inbox has one unread notification; once it shows, the frame is complete.
  await page.locator(".app-bell-count").waitFor();
  // The calendar's Google row adds its buttons once the connection is known.
  await page.locator(".calendar-google button").first().waitFor();
  // Tab reaches the controls in the order the page lists them.
  const inOrder = await page.evaluate(() =>
    [...document.querySelectorAll("a[href], button:not([disabled]), input, select")].map((element) => element.getAttribute("aria-label") || element.textContent.trim()),
  );
  const reached = [];
  for (let step = 0; step < inOrder.length; step += 1) {
    await page.keyboard.press("Tab");
    reached.push(await page.evaluate(() => document.activeElement.getAttribute("aria-label") || document.activeElement.textContent.trim()));
  }
  assert.deepEqual(reached, inOrder);
  assert.equal(await page.getByRole("link", { name: "Calendar" }).getAttribute("aria-current"), "page");

  // The profile menu by keyboard: open, choose Japanese, close with Escape back on its button.
  await page.getByRole("button", { name: "Profile menu" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("radio", { name: "日本語" }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("link", { name: "カレンダー" }).waitFor();
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "プロフィールメニュー");
  assert.equal(await page.evaluate(() => localStorage.getItem("teroa-locale")), "ja");

  // The switcher by keyboard: the first room has focus; Enter chooses it and rewrites nothing here.
  await page.locator(".app-room").focus();
  await page.keyboard.press("Enter");
  await page.getByRole("dialog").waitFor();
  // The dialog moves focus once it has been drawn, which can be after it shows.
  await page.waitForFunction(() => document.activeElement?.classList.contains("switcher-room"));
  await page.keyboard.press("Enter");
  await page.locator(".app-room-name", { hasText: "Sample project room" }).waitFor();
  assert.equal(new URL(page.url()).pathname, "/app/calendar");
  assert.deepEqual(problems, []);
  await context.close();
});

test("a language chosen in one window reaches the other", async () => {
  await control("reset", {});
  const { context, page } = await openFrame("/app/", { locale: "ko" });
  const other = await context.newPage();
  await other.goto(server.origin + "/app/settings");
  await other.getByRole("link", { name: "캘린더" }).waitFor();
  await page.getByRole("button", { name: "프로필 메뉴" }).click();
  await page.getByRole("radio", { name: "English" }).click();
  await other.getByRole("link", { name: "Calendar" }).waitFor();
  await context.close();
});

test("without a session the member pages send the browser to sign-in", async () => {
  const { context, page } = await openFrame("/app/chat", { signedIn: false });
  await page.waitForURL((url) => url.pathname.replace(/\/$/, "") === "/login");
  await context.close();
});

test("signing out hands the refresh token to the service, forgets the session and shows sign-in", async () => {
  await control("reset", {});
  const { context, page } = await openFrame("/app/", { locale: "en" });
  await page.getByRole("button", { name: "Profile menu" }).click();
  await page.getByRole("button", { name: "Sign out" }).click();
  // The frame's own move to sign-in and the gate's may cut one another short: look at where the
  // page is rather than wait for one navigation.
  await eventually(async () => new URL(page.url()).pathname.replace(/\/$/, "") === "/login");
  await eventually(async () => (await page.evaluate(() => localStorage.getItem("teroa-auth-session")).catch(() => "moving")) === null);
  const logouts = (await serviceRequests(service)).filter((entry) => entry.method === "POST" && entry.path === "/api/auth/logout");
  assert.deepEqual(
    logouts.map((entry) => entry.body),
    [{ clientType: sampleSession.clientType, refreshToken: sampleSession.refreshToken }],
  );
  await context.close();
});

test("inside a Windows shell a slow profile answer shows the stored user first, then the service's", async () => {
  await control("reset", {});
  await control("delay", { method: "GET", path: "/api/me", hold: true });
  const context = await browser.newContext({ userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15", locale: "en-US" });
  await proxyServiceRoutes(context, server, service, { letGo: "any" });
  await seedStorage(context, { session: { ...sampleSession, user: { id: "user-1", name: "Stored Name" } }, locale: "en" });
  const page = await openWindow(context, server.origin, "/app/", { signedIn: false });
  await page.locator(".app-profile-name", { hasText: "Stored Name" }).waitFor();
  await control("release", {});
  await page.locator(".app-profile-name", { hasText: "Sample User" }).waitFor();
  await context.close();
});

test("the old inbox address lands on the inbox", async () => {
  const { context, page } = await openFrame("/app/agent-suggestions/?roomId=room-1");
  await page.waitForURL((url) => url.pathname.replace(/\/$/, "") === "/app/agent" && url.search === "?roomId=room-1");
  await context.close();
});

test("the not-found page says so and links home", async () => {
  const { context, page } = await openFrame("/_not-found", { locale: "en" });
  await page.getByRole("heading", { name: "Page not found" }).waitFor();
  assert.equal(await page.getByRole("link", { name: "Go home" }).getAttribute("href"), "/");
  await context.close();
});

test("the old communication address sends a browser to the room's chat", async () => {
  const { context, page } = await openFrame("/app/desktop/communication/?roomId=room-1");
  await page.waitForURL((url) => url.pathname.replace(/\/$/, "") === "/app/chat" && url.search === "?mode=room&roomId=room-1");
  await context.close();
});

for (const { locale, size } of [
  { locale: "ko", size: { width: 1280, height: 820 } },
  { locale: "en", size: { width: 1280, height: 820 } },
  { locale: "ja", size: { width: 800, height: 600 } },
]) {
  test(`the landing page in ${locale} at ${size.width}x${size.height}: light, named controls, nothing cut off`, async () => {
    const { context, page, problems } = await openFrame("/", { locale, signedIn: false, size });
    await page.locator("#download").waitFor();
    assert.equal(await page.getAttribute("html", "data-theme"), "light");
    assert.equal(await page.locator("h1").textContent(), "Teroa");
    assert.deepEqual(await layoutFaults(page), []);
    if (screenshots) await page.screenshot({ path: join(screenshots, `landing-${locale}-${size.width}x${size.height}.png`), fullPage: true });
    assert.deepEqual(problems, []);
    await context.close();
  });
}

for (const locale of ["ko", "en"]) {
  test(`a new room with its documents, in ${locale}: the room, each upload and the contract review reach the service`, async () => {
    await control("reset", {});
    const { context, page } = await openFrame("/app/project-rooms/new/", { locale, size: { width: 1280, height: 820 } });
    const fileInput = page.locator('input[type="file"]');
    await fileInput.waitFor();
    await page.locator(".app-bell-count").waitFor();
    assert.deepEqual(await layoutFaults(page), []);
    await keep(page, `new-room-${locale}`);
    // The browser form of the room's address belongs to the web deployment, not to this export.
    await context.route(`${server.origin}/app/project-rooms/*/resources`, (route) =>
      route.fulfill({ status: 200, contentType: "text/html", body: "<p>resources</p>" }),
    );
    await fileInput.setInputFiles([
      { name: "Harbour_requirements.md", mimeType: "text/markdown", buffer: Buffer.from("# needs") },
      { name: "contract.txt", mimeType: "text/plain", buffer: Buffer.from("terms") },
    ]);
    await page.locator('input[inputmode="numeric"]').fill("1,200,000");
    await page.locator(".new-room-form button[type=submit]").click();
    await page.waitForURL((url) => url.pathname.endsWith("/resources"));
    const logged = service.requests.filter((entry) => entry.method === "POST");
    const created = logged.find((entry) => entry.path === "/api/project-rooms");
    assert.deepEqual(created.body, {
      clientName: null,
      contractAmount: 1200000,
      name: "Harbour requirements",
      paymentDueDate: null,
      paymentStatus: "PENDING",
    });
    assert.equal(logged.filter((entry) => entry.path === "/api/resources").length, 2);
    assert.equal(logged.filter((entry) => entry.path === "/api/ai/review-contract-documents").length, 1);
    await context.close();
  });
}

for (const { locale, size } of [
  { locale: "ko", size: { width: 1280, height: 820 } },
  { locale: "en", size: { width: 1280, height: 820 } },
  { locale: "ja", size: { width: 800, height: 600 } },
]) {
  test(`the project room list in ${locale} at ${size.width}x${size.height} links each room to its work page`, async () => {
    await control("reset", {});
    await control("reply", { method: "GET", path: "/api/project-rooms", data: { items: longRooms, page: 0, size: 20, hasNext: false, totalPages: 1 } });
    const { context, page, problems } = await openFrame("/app/project-rooms/", { locale, size });
    const first = page.locator(".project-rooms-item").first();
    await first.waitFor();
    assert.equal(await first.getAttribute("href"), "/app/project-rooms/room-1/work");
    await page.locator(".app-bell-count").waitFor();
    assert.deepEqual(await layoutFaults(page), []);
    await keep(page, `project-rooms-${locale}-${size.width}x${size.height}`);
    assert.deepEqual(problems, []);
    await context.close();
  });
}
