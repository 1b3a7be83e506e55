// The first run of the member pages in Chromium against the fake service, in Korean and English: the
// role question sets up the home board, the workspace tour lights up the navigation, the widget
// tutorial follows, and the next visit shows none of it. Inside the shell the tour's end opens the
// overlay window instead. TEROA_SCREENSHOT_DIR keeps a screenshot of each scene.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { deadline, fakeCalls, openWindow, proxyServiceRoutes, sampleSession, screenshots, seedStorage, startBrowserTestWorld, trackRequests, watchProblems } from "./harness.mjs";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld({ firstRun: true }));
});

after(() => closeWorld?.());

const texts = {
  ko: { role: "어떤 일을 주로 하세요?", pm: /프로젝트 매니저/, start: "이 역할로 시작하기", tour: "작업 공간 둘러보기", next: "다음", done: "둘러보기 마치기", calendar: "캘린더", widget: "데스크톱 위젯 안내" },
  en: { role: "What kind of work do you do?", pm: /Project manager/, start: "Start with this role", tour: "Workspace tour", next: "Next", done: "Finish the tour", calendar: "Calendar", widget: "Desktop widget tutorial" },
};

async function newContext(locale, size) {
  const context = await browser.newContext({ viewport: size, locale: "en-US" });
  await proxyServiceRoutes(context, server, service, { letGo: "any" });
  await context.addInitScript({ content: `localStorage.setItem("teroa-locale", ${JSON.stringify(locale)});` });
  return context;
}

async function openBrowserPage(locale, size = { width: 1280, height: 820 }) {
  const context = await newContext(locale, size);
  await seedStorage(context, { session: { ...sampleSession, clientType: "WEB" } });
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  const settled = trackRequests(page);
  await page.goto(`${server.origin}/app/`, { waitUntil: "load" });
  return { context, page, problems, settled };
}

// Elements the selector finds that stick out of the window or out of the box they sit in.
function cutOff(page, selector, boxSelector) {
  return page.evaluate(
    ([selector, boxSelector]) => {
      const faults = [];
      for (const element of document.querySelectorAll(selector)) {
        const rect = element.getBoundingClientRect();
        const box = boxSelector ? element.closest(boxSelector)?.getBoundingClientRect() : null;
        const outside = (outer) => rect.left < outer.left - 1 || rect.top < outer.top - 1 || rect.right > outer.right + 1 || rect.bottom > outer.bottom + 1;
        if (outside({ left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight })) faults.push(`${element.textContent.trim()} leaves the window`);
        else if (box && outside(box)) faults.push(`${element.textContent.trim()} leaves its box`);
        if (element.scrollWidth > element.clientWidth + 1) faults.push(`${element.textContent.trim()} is cut off`);
      }
      return faults;
    },
    [selector, boxSelector],
  );
}

const picture = (page, name) => (screenshots ? page.screenshot({ path: join(screenshots, `${name}.png`) }) : null);

for (const locale of ["ko", "en"]) {
  const say = texts[locale];
  test(`the first run in ${locale}: role, home board, tour, widget tutorial, and once only`, async () => {
    await fetch(`${service.origin}/__control/reset`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
    const { context, page, problems, settled } = await openBrowserPage(locale);
    const role = page.getByRole("dialog", { name: say.role });
    await role.waitFor();
    assert.deepEqual(await cutOff(page, ".first-run-role, .first-run-actions .button", ".first-run-dialog"), []);
    await page.getByRole("radio", { name: say.pm }).click();
    await picture(page, `first-run-role-${locale}`);
    await page.getByRole("button", { name: say.start }).click();

    // The home board takes the preset of the role.
    await page.waitForFunction(
      () => [...document.querySelectorAll(".dashboard-card")].map((card) => card.dataset.card).join() === "room-progress,schedule,agent-queue,today-todos",
    );
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("teroa.onboarding.v1")));
    assert.equal(stored.role, "pm");
    assert.equal(stored.userId, "user-1");
    assert.ok(stored.completedAt && stored.tutorialCompletedAt);

    // The tour: its second step lights up the calendar's item and sits beside it.
    const tour = page.getByRole("dialog", { name: say.tour });
    await tour.waitFor();
    await picture(page, `first-run-tour-1-${locale}`);
    await tour.getByRole("button", { name: say.next }).click();
    await page.locator(".first-run-tour[data-step='2'] .first-run-tour-spot").waitFor();
    const placed = await page.evaluate(() => {
      const item = document.querySelector('[data-tour="nav-calendar"]').getBoundingClientRect();
      const spot = document.querySelector(".first-run-tour-spot").getBoundingClientRect();
      const card = document.querySelector(".first-run-tour-card").getBoundingClientRect();
      return {
        spotAroundItem: spot.left <= item.left && spot.top <= item.top && spot.right >= item.right && spot.bottom >= item.bottom,
        cardBesideItem: card.left >= item.right,
        heading: document.querySelector(".first-run-tour-card h2").textContent,
      };
    });
    assert.deepEqual(placed, { spotAroundItem: true, cardBesideItem: true, heading: say.calendar });
    assert.deepEqual(await cutOff(page, ".first-run-tour-card .button", ".first-run-tour-card"), []);
    await picture(page, `first-run-tour-2-${locale}`);
    // The rest with the keyboard alone, then the last button.
    for (let step = 3; step <= 7; step += 1) {
      await page.keyboard.press("ArrowRight");
      await page.locator(`.first-run-tour[data-step='${step}']`).waitFor();
    }
    await picture(page, `first-run-tour-7-${locale}`);
    await tour.getByRole("button", { name: say.done }).click();

    // Outside the shell the widget tutorial is the page's own dialog.
    const widget = page.getByRole("dialog", { name: say.widget });
    await widget.waitFor();
    await picture(page, `first-run-widget-tutorial-${locale}`);
    await page.keyboard.press("Escape");
    await widget.waitFor({ state: "detached" });
    const done = JSON.parse(await page.evaluate(() => localStorage.getItem("teroa.onboarding.v1")));
    assert.ok(done.widgetTutorialCompletedAt);

    // The next visit: the tour can be asked for, nothing comes by itself. The board's reads are
    // answered first; a reload would fail those still out, which a loaded machine leaves late.
    await settled();
    await page.reload({ waitUntil: "load" });
    await page.getByRole("link", { name: say.calendar }).waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event("teroa:open-tutorial")));
    await tour.waitFor();
    await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
    assert.equal(await role.count(), 0);
    assert.equal(await widget.count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("the first run in the shell's main window ends by opening the overlay window", async () => {
  await fetch(`${service.origin}/__control/reset`, { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  const context = await newContext("en", { width: 1280, height: 820 });
  const page = await openWindow(context, server.origin, "/app/", { label: "main" });
  await page.getByRole("dialog", { name: texts.en.role }).waitFor();
  await page.getByRole("button", { name: "Maybe later" }).click();
  const tour = page.getByRole("dialog", { name: texts.en.tour });
  await tour.waitFor();
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.__TEROA_FAKE__.calls.some((call) => call.name === "open_onboarding_overlay"));
  assert.equal(await page.getByRole("dialog", { name: texts.en.widget }).count(), 0);
  const opened = (await fakeCalls(page)).filter((call) => call.name === "open_onboarding_overlay");
  assert.equal(opened.length, 1);
  await context.close();
});
