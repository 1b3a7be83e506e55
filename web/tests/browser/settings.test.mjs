// The settings page in Chromium against the fake service, playing the shell's main window: every
// tab in Korean, English and Japanese at the main window's size and a narrow one with long names
// (no nameless control, nothing cut off), the keyboard alone enough, and the page in a plain browser.
// TEROA_SCREENSHOT_DIR keeps a screenshot of each case.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { controlService, deadline, fakeCalls, openWindow, pageLayoutFaults, proxyServiceRoutes, sampleSession, screenshots, seedStorage, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

const control = (path, body) => controlService(service, path, body);

const now = Date.now();
const iso = (minutesAgo) => new Date(now - minutesAgo * 60_000).toISOString();
const longActivities = [
  { id: "a1", appName: "Visual Studio Code", windowTitle: "서울 본사 리모델링 설계 검토 회의록 및 예산 계획서 최종본 (수정 3차).md — 프로젝트", roomId: "room-1", createdAt: iso(5), startedAt: iso(30), endedAt: iso(5) },
  { id: "a2", appName: "東京支社オフィス移転プロジェクト管理ツール", windowTitle: "社内システム統合に関する要件定義書と移行スケジュールの確認", roomId: null, createdAt: iso(40), startedAt: iso(70), endedAt: iso(40) },
];

// The shell's answers for the desktop tab: two monitors, two folders with long names, a backup.
const shellReplies = {
  list_app_monitors: {
    monitors: [
      { id: "mon-a", isPrimary: true, name: "DUMMY0", position: { x: 0, y: 0 }, scaleFactor: 1, size: { width: 1920, height: 1080 } },
      { id: "mon-b", isPrimary: false, name: "", position: { x: 1920, y: 0 }, scaleFactor: 1, size: { width: 1280, height: 1024 } },
    ],
    preferredMonitorId: "mon-a",
  },
  list_managed_folders: {
    folders: [
      { localFolderId: "f1", name: "서울 본사 리모델링 프로젝트 공유 문서함 (2차 계약 포함)", path: "/home/sample/문서/서울 본사 리모델링 프로젝트 공유 문서함 (2차 계약 포함)", syncEnabled: true, status: "ACTIVE" },
      { localFolderId: "f2", name: "東京支社オフィス移転に伴う社内システム統合資料", path: "/home/sample/東京支社オフィス移転に伴う社内システム統合資料", syncEnabled: false, status: "ACTIVE" },
    ],
  },
  get_index_progress: { indexedFiles: 12, totalFiles: 20, pendingEventCount: 3, progressPercent: 60 },
  list_local_sqlite_backups: { backups: [{ backupId: "b1", fileName: "teroa-local-20260302-101500.sqlite" }], latestBackupId: "b1" },
  backup_local_sqlite: { backupId: "b2", createdAt: "2026-03-02T10:20:00.000Z", fileName: "teroa-local-20260302-102000.sqlite", sizeBytes: 3145728 },
  check_local_sqlite_integrity: { databaseSizeBytes: 3145728, walSizeBytes: 4096, pageCount: 768, freelistCount: 0, journalMode: "wal", quickCheck: "ok", recoveryRequired: false },
};

async function openSettings(hash, { locale, size = { width: 1280, height: 820 }, inShell = true } = {}) {
  const context = await browser.newContext({ viewport: size, locale: "en-US" });
  await proxyServiceRoutes(context, server, service);
  if (locale) await context.addInitScript({ content: `localStorage.setItem("teroa-locale", ${JSON.stringify(locale)});` });
  let page;
  if (inShell) page = await openWindow(context, server.origin, `/app/settings/${hash}`, { replies: shellReplies });
  else {
    await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" } });
    page = await context.newPage();
    page.setDefaultTimeout(deadline);
    await page.goto(`${server.origin}/app/settings/${hash}`, { waitUntil: "load" });
  }
  const problems = watchProblems(page);
  return { context, page, problems };
}

// Controls without an accessible name, and elements that stick out of the window or their box.
const layoutFaults = (page) =>
  pageLayoutFaults(page, {
    named: "a, button, input, select, textarea, [role=switch], [role=tab], [role=progressbar]",
    placed: "button, a.button, select, .settings-chip, .badge",
  });

// The top of the tab, and its end scrolled into view.
async function keep(page, name) {
  if (!screenshots) return;
  await page.screenshot({ path: join(screenshots, `${name}.png`) });
  await page.locator("#settings-panel > *").last().evaluate((element) => element.scrollIntoView({ block: "end" }));
  await page.screenshot({ path: join(screenshots, `${name}-end.png`) });
  await page.locator(".settings-page").evaluate((element) => element.scrollIntoView({ block: "start" }));
}

const languages = [
  { locale: "ko", tabs: ["계정", "환경설정", "알림", "연동", "개인정보", "데스크톱 앱"], backup: "백업", saved: "백업을 만들었습니다" },
  { locale: "en", tabs: ["Account", "Preferences", "Notifications", "Integrations", "Privacy", "Desktop app"], backup: "Backup", saved: "Backup created" },
  { locale: "ja", tabs: ["アカウント", "環境設定", "通知", "連携", "プライバシー", "デスクトップアプリ"], backup: "バックアップ", saved: "バックアップを作成しました" },
];
const sizes = [
  { name: "1280x820", width: 1280, height: 820 },
  { name: "800x600", width: 800, height: 600 },
];

for (const { locale, tabs } of languages) {
  for (const size of sizes) {
    test(`every settings tab in ${locale} at ${size.name}: named controls, nothing cut off`, async () => {
      await control("reset", {});
      await control("reply", { method: "GET", path: "/api/activity/today", data: longActivities });
      await control("reply", { method: "GET", path: "/api/me/privacy-consents", data: { items: [{ consentType: "ACTIVITY_CONTEXT", enabled: true }, { consentType: "MANAGED_FOLDER", enabled: true }] } });
      const { context, page, problems } = await openSettings("#account", { locale, size });
      await page.getByRole("tab", { name: tabs[0] }).waitFor();
      await page.locator("input.input").waitFor();
      await page.waitForFunction(() => !document.querySelector("input.input").disabled);
      for (const [index, name] of tabs.entries()) {
        await page.getByRole("tab", { name, exact: true }).click();
        await page.waitForFunction((id) => document.getElementById("settings-panel").getAttribute("aria-labelledby") === id, `settings-tab-${["account", "preferences", "notifications", "integrations", "privacy", "desktop"][index]}`);
        if (index === 4) await page.locator("[data-activity-group]").first().waitFor();
        if (index === 5) {
          await page.locator("[data-folder]").first().waitFor();
          await page.waitForFunction(() => document.querySelectorAll("[data-folder]").length === 2 && !document.querySelector(".settings-select").disabled);
        }
        assert.deepEqual(await layoutFaults(page), [], `tab ${name}`);
        await keep(page, `settings-${name.replace(/\s+/g, "-")}-${locale}-${size.name}`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
}

test("the keyboard alone moves through the tabs, switches a bubble and makes a backup; focus follows the page", async () => {
  await control("reset", {});
  const { context, page, problems } = await openSettings("#desktop", { locale: "en" });
  await page.getByRole("switch", { name: "To-do" }).waitFor();
  await page.waitForFunction(() => !document.querySelector("[role=switch]").disabled);
  // Tab reaches the enabled controls in the order the page lists them, within the settings page.
  const inOrder = await page.evaluate(() =>
    [...document.querySelectorAll(".settings-page :is(a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex='0'])")]
      .filter((element) => element.getAttribute("tabindex") !== "-1")
      .map((element) => element.getAttribute("aria-label") || element.id || element.textContent.trim()),
  );
  await page.getByRole("tab", { name: "Desktop app" }).focus();
  const reached = [];
  for (let step = 0; step < inOrder.length; step += 1) {
    reached.push(await page.evaluate(() => document.activeElement.getAttribute("aria-label") || document.activeElement.id || document.activeElement.textContent.trim()));
    await page.keyboard.press("Tab");
  }
  assert.deepEqual(reached, inOrder);

  // The tab list by keys: arrows, Home and End, the fragment following.
  await page.getByRole("tab", { name: "Desktop app" }).focus();
  await page.keyboard.press("Home");
  assert.equal(await page.evaluate(() => document.activeElement.textContent), "Account");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.evaluate(() => window.location.hash), "#desktop");
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-selected")), "true");

  // A switch by Space, a backup by Enter.
  const todo = page.getByRole("switch", { name: "To-do" });
  assert.equal(await todo.getAttribute("aria-checked"), "true");
  await todo.focus();
  await page.keyboard.press("Space");
  await page.getByRole("status").filter({ hasText: "Bubble display settings saved" }).waitFor();
  assert.equal(await todo.getAttribute("aria-checked"), "false");
  await page.getByRole("button", { name: "Backup", exact: true }).focus();
  await page.keyboard.press("Enter");
  await page.getByRole("status").filter({ hasText: "Backup created" }).waitFor();
  // The message stands in the backup's row, in the flow: it covers no control of the page.
  const placed = await page.evaluate(() => {
    const shown = [...document.querySelectorAll(".settings-status")];
    const box = shown[0].getBoundingClientRect();
    const covered = [...document.querySelectorAll(".settings-page :is(button, select, input)")].filter((control) => {
      const r = control.getBoundingClientRect();
      return r.width > 0 && r.left < box.right && r.right > box.left && r.top < box.bottom && r.bottom > box.top;
    });
    return { count: shown.length, row: shown[0].closest("[data-device-row]")?.dataset.deviceRow ?? null, covered: covered.length, text: shown[0].textContent };
  });
  assert.deepEqual(placed, { count: 1, row: "backup", covered: 0, text: placed.text });
  assert.match(placed.text, /^Backup created/);
  // The window change follows the service's answer to the switch, which may come after the backup.
  await page.waitForFunction(
    () => window.__TEROA_FAKE__.calls.some((call) => call.name === "close_widget_window" && call.args?.input?.windowId === "todo"),
    null,
    { timeout: deadline },
  );
  const calls = await fakeCalls(page);
  assert.ok(calls.some((call) => call.name === "backup_local_sqlite"));
  const patched = (await (await fetch(`${service.origin}/__control/requests`)).json()).data.filter((entry) => entry.method === "PATCH" && entry.path === "/api/widget/settings");
  assert.deepEqual(patched.at(-1).body, { bubbles: [{ bubbleType: "TODO", enabled: false, id: "bubble-todo" }] });
  assert.deepEqual(problems, []);
  await context.close();
});

test("in a plain browser the desktop tab offers the downloads and the consents are the desktop app's", async () => {
  await control("reset", {});
  const { context, page, problems } = await openSettings("#desktop", { locale: "en", inShell: false });
  await page.getByRole("link", { name: /Download for Windows/ }).waitFor();
  assert.equal(await page.locator("select").count(), 0);
  await page.getByRole("tab", { name: "Privacy" }).click();
  await page.getByText("Turn this on or off in the desktop app").first().waitFor();
  for (const control of await page.getByRole("switch").all()) assert.equal(await control.isDisabled(), true);
  assert.equal(await page.getByRole("region", { name: "Active app detection settings" }).count(), 0);
  assert.deepEqual(await layoutFaults(page), []);
  assert.deepEqual(problems.filter((problem) => !problem.includes("/downloads/")), []);
  await context.close();
});
