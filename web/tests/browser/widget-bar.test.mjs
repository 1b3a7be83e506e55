// The bar window and the onboarding overlay in the browser against the fake shell and the fake
// service, at their real window sizes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { deadline, fakeCalls, openWindow, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld({ policyForService: true }));
});

after(() => closeWorld?.());

const parked = (activeBubble) => ({ activeBubble, windowId: activeBubble, mode: "MINIMIZED", windowVisible: false, alwaysOnTop: true });

const callsNamed = async (page, name) => (await fakeCalls(page)).filter((call) => call.name === name);

// Every box inside the window, none cut off by its edges.
async function assertInside(page, selector) {
  const box = await page.locator(selector).boundingBox();
  const size = page.viewportSize();
  assert.ok(box, `${selector} is shown`);
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height, `${selector} ${JSON.stringify(box)} fits ${JSON.stringify(size)}`);
}

test("the bar shows its chips, previews, opens its menu and is dragged one step per frame", async () => {
  const context = await browser.newContext({ viewport: { width: 640, height: 640 } });
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", "ko");` });
  const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=bar", {
    label: "teroa-widget-bar",
    replies: {
      get_widget_bar_items: [parked("todo"), parked("memo"), parked("schedule"), parked("agent")],
      list_app_monitors: { monitors: [{ id: "m1", isPrimary: true }, { id: "m2", isPrimary: false }], preferredMonitorId: null },
      rollup_widget_usage: [{ openCount: 2, interactionCount: 5 }],
    },
  });
  const problems = watchProblems(page);
  const chips = page.locator(".teroa-bar-chip");
  await page.waitForFunction(() => [...document.querySelectorAll(".teroa-bar-chip")].map((chip) => chip.dataset.bubble).join() === "todo,memo,schedule", null, { timeout: deadline });
  assert.equal(await chips.count(), 3);
  // At the top of the screen the preview and the menu open below the nav.
  await page.locator('.teroa-bar-root[data-placement="below"]').waitFor({ timeout: deadline });

  await page.locator('.teroa-bar-chip[data-bubble="memo"]').hover();
  await page.locator(".teroa-bar-preview").waitFor({ timeout: deadline });
  await assertInside(page, ".teroa-bar-preview");
  // The preview catches the pointer as well as the nav.
  await page.waitForFunction(
    () => window.__TEROA_FAKE__.calls.filter((call) => call.name === "set_widget_interactive_rects").at(-1)?.args.input.rects.length === 2,
    null,
    { timeout: deadline },
  );

  await page.locator(".teroa-bar-orb").click();
  const menu = page.getByRole("menu");
  await menu.waitFor({ timeout: deadline });
  await menu.getByText("오늘 버블 2번 열고 5번 사용").waitFor({ timeout: deadline });
  await assertInside(page, ".teroa-bar-menu");
  await assertInside(page, ".teroa-bar-nav");
  await menu.getByText("보드").click();
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.some((call) => call.name === "arrange_widget_windows"), null, { timeout: deadline });
  assert.deepEqual((await callsNamed(page, "arrange_widget_windows")).map((call) => call.args.input), [{ layout: "board" }]);
  await menu.locator("select").selectOption("m2");
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.some((call) => call.name === "move_widget_windows_to_monitor"), null, { timeout: deadline });
  assert.equal(await menu.locator("select").inputValue(), "");
  await page.locator(".teroa-bar-orb").click();
  await menu.waitFor({ state: "detached", timeout: deadline });

  // A drag by the divider: many small moves, never more than one step per frame.
  await page.evaluate(() => {
    window.__frames = 0;
    const count = () => {
      window.__frames += 1;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  });
  const divider = await page.locator(".teroa-bar-divider").boundingBox();
  const startX = divider.x + divider.width / 2;
  const startY = divider.y + divider.height / 2;
  await page.mouse.move(startX, startY);
  await page.mouse.down();
  const framesBefore = await page.evaluate(() => window.__frames);
  for (let step = 1; step <= 60; step += 1) await page.mouse.move(startX + step * 2, startY + step);
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.some((call) => call.name === "drag_widget_bar_window"), null, { timeout: deadline });
  await page.mouse.up();
  const framesAfter = await page.evaluate(() => window.__frames);
  const steps = await callsNamed(page, "drag_widget_bar_window");
  assert.ok(steps.length >= 1);
  assert.ok(steps.length <= framesAfter - framesBefore + 1, `${steps.length} steps in ${framesAfter - framesBefore} frames`);
  assert.deepEqual(Object.keys(steps[0].args.input).sort(), ["cursorX", "cursorY", "grabX", "grabY", "navHeight", "navWidth", "rootHeight", "rootWidth"]);
  assert.equal(steps[0].args.input.rootHeight, 640);
  // The release after the drag is not a click on the nav.
  assert.equal((await callsNamed(page, "open_widget_window")).length, 0);
  assert.deepEqual(problems.filter((problem) => problem.startsWith("script error")), []);
  await context.close();
});

// The chip leaves the bar under the pointer: clicked (its bubble opens), or its bubble opened from
// elsewhere while the pointer rests on it (no click, so no focus whose loss could hide it).
const chipLeaves = [
  { how: "clicked", leave: (chip) => chip.click(), opened: ["memo"] },
  { how: "opened elsewhere", leave: (chip) => chip.page().evaluate(() => window.__TEROA_FAKE__.emitFromShell("teroa-widget-bar-items-changed", [])), opened: [] },
];

for (const { how, leave, opened } of chipLeaves) {
  test(`a chip's preview goes with its chip when the chip leaves the bar (${how})`, async () => {
    const context = await browser.newContext({ viewport: { width: 640, height: 640 } });
    await context.addInitScript({ content: `localStorage.setItem("teroa-locale", "ko");` });
    const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=bar", {
      label: "teroa-widget-bar",
      replies: { get_widget_bar_items: [parked("todo"), parked("schedule"), parked("memo")] },
    });
    const problems = watchProblems(page);
    const memo = page.locator('.teroa-bar-chip[data-bubble="memo"]');
    await memo.waitFor({ timeout: deadline });
    await memo.hover();
    await page.locator(".teroa-bar-preview").waitFor({ timeout: deadline });
    // Opened, the memo bubble is no longer parked in the bar.
    await page.evaluate((items) => window.__TEROA_FAKE__.setReply("get_widget_bar_items", items), [parked("todo"), parked("schedule")]);
    await leave(memo);
    await memo.waitFor({ state: "detached", timeout: deadline });
    await page.locator(".teroa-bar-preview").waitFor({ state: "detached", timeout: deadline });
    assert.deepEqual((await callsNamed(page, "open_widget_window")).map((call) => call.args.input.bubbleType), opened);
    // The preview takes the pointer no more: only the nav is reported.
    await page.waitForFunction(
      () => window.__TEROA_FAKE__.calls.filter((call) => call.name === "set_widget_interactive_rects").at(-1)?.args.input.rects.length === 1,
      null,
      { timeout: deadline },
    );
    assert.deepEqual(problems.filter((problem) => problem.startsWith("script error")), []);
    await context.close();
  });
}

test("the timer chip counts a running stopwatch live and its preview says so", async () => {
  const context = await browser.newContext({ viewport: { width: 640, height: 640 } });
  // Another window started the personal stopwatch two minutes in.
  await context.addInitScript({
    content: `localStorage.setItem("teroa-locale", "en");
      localStorage.setItem("teroa:widget-pref:last:timer_kind", JSON.stringify({ kind: "personal" }));
      localStorage.setItem("teroa:widget-pref:last:timer_personal_state", JSON.stringify({ elapsedSeconds: 120, running: true, startedAt: Date.now() }));`,
  });
  const page = await openWindow(context, server.origin, "/desktop-widget/?bubble=bar", {
    label: "teroa-widget-bar",
    replies: { get_widget_bar_items: [parked("timer"), parked("todo")] },
  });
  const problems = watchProblems(page);
  const value = page.locator('.teroa-bar-chip[data-bubble="timer"] .teroa-bar-chip-value');
  await page.waitForFunction(() => /^02:\d\d$/.test(document.querySelector('.teroa-bar-chip[data-bubble="timer"] .teroa-bar-chip-value')?.textContent ?? ""), null, { timeout: deadline });
  const first = await value.textContent();
  await page.waitForFunction(
    (shown) => {
      const now = document.querySelector('.teroa-bar-chip[data-bubble="timer"] .teroa-bar-chip-value')?.textContent ?? "";
      return /^02:\d\d$/.test(now) && now > shown;
    },
    first,
    { timeout: deadline },
  );
  await page.locator('.teroa-bar-chip[data-bubble="timer"]').hover();
  await page.locator(".teroa-bar-preview").waitFor({ timeout: deadline });
  assert.equal(await page.locator(".teroa-bar-preview-label").textContent(), "Timer");
  assert.match(await page.locator(".teroa-bar-preview-headline").textContent(), /^02:\d\d$/);
  assert.equal(await page.locator(".teroa-bar-preview-subline").textContent(), "Recording work time");
  await assertInside(page, ".teroa-bar-preview");
  assert.deepEqual(problems.filter((problem) => problem.startsWith("script error")), []);
  await context.close();
});

test("the onboarding overlay fits its smallest window in Korean and finishes with the chosen layout", async () => {
  const context = await browser.newContext({ viewport: { width: 360, height: 520 } });
  await context.addInitScript({
    content: `localStorage.setItem("teroa-locale", "ko"); localStorage.setItem("teroa.onboarding.v1", JSON.stringify({ userId: "user-1", completedAt: "2026-12-01T00:00:00Z", role: "pm" }));`,
  });
  const page = await openWindow(context, server.origin, "/desktop-widget/onboarding/", {
    label: "onboarding-overlay",
    replies: { read_active_project_room: { roomId: "room-1", roomLabel: "Alpha", savedAt: "2026-12-16T00:00:00Z" } },
  });
  await page.getByText("7단계 중 1단계").waitFor({ timeout: deadline });
  for (let step = 1; step <= 7; step += 1) {
    await page.getByText(`7단계 중 ${step}단계`).waitFor({ timeout: deadline });
    for (const selector of [".teroa-onboarding-card", ".teroa-onboarding-next", ".teroa-onboarding-skip"]) await assertInside(page, selector);
    if (step > 1) await assertInside(page, ".teroa-onboarding-back");
    if (step === 6) {
      for (const mode of ["bar", "board", "cascade"]) await assertInside(page, `[data-mode="${mode}"]`);
      await page.getByRole("radio", { name: /카드 덱/ }).click();
    }
    if (step < 7) await page.getByRole("button", { name: "다음" }).click();
  }
  await page.getByRole("button", { name: "시작하기" }).click();
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.some((call) => call.name === "close_onboarding_overlay"), null, { timeout: deadline });
  const names = (await fakeCalls(page)).map((call) => call.name).filter((name) => !name.startsWith("plugin:"));
  assert.equal(names.at(-1), "close_onboarding_overlay");
  assert.deepEqual((await callsNamed(page, "arrange_widget_windows")).map((call) => call.args.input), [{ layout: "cascade" }]);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("teroa.onboarding.v1")));
  assert.equal(stored.desktopWidgetStartup.mode, "cascade");
  await context.close();
});
