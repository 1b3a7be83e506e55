// The bridge in real pages: several pages of one browser context play the shell's windows, with the
// fake bridge in place of the shell's.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { deadline, fakeCalls, openWindow, pagePolicy, sampleSession, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let server;
let browser;
let closeWorld;

before(async () => {
  ({ server, browser, close: closeWorld } = await startBrowserTestWorld({ withService: false }));
});

after(() => closeWorld?.());

// Records every "teroa:data-changed" that reaches the page's own listeners.
const recordDataChanges = (page) =>
  page.evaluate(() => {
    window.__seen = [];
    window.addEventListener("teroa:data-changed", (event) => window.__seen.push(event.detail));
  });
const seen = (page) => page.evaluate(() => window.__seen);
const change = (page, domain) =>
  page.evaluate((domain) => window.dispatchEvent(new CustomEvent("teroa:data-changed", { detail: { domain } })), domain);
const emits = async (page) =>
  (await fakeCalls(page)).filter((call) => call.name === "plugin:event|emit").map((call) => call.args.payload.domain);
// The gates component subscribes once it has mounted.
const bridgeReady = (page) =>
  page.waitForFunction(() => window.__TEROA_FAKE__.listenerCount("teroa-widget-data-changed") === 1, null, { timeout: deadline });

test("two windows exchange a data change once, without echo", async () => {
  const context = await browser.newContext();
  const main = await openWindow(context, server.origin, "/");
  const settings = await openWindow(context, server.origin, "/_not-found/", { label: "main" });
  await Promise.all([bridgeReady(main), bridgeReady(settings)]);
  await recordDataChanges(main);
  await recordDataChanges(settings);

  await change(main, "todo");
  await settings.waitForFunction(() => window.__seen.length === 1, null, { timeout: deadline });
  // A later change the other way: once it has arrived, an echo of the first would have too.
  await change(settings, "memo");
  await main.waitForFunction(() => window.__seen.length === 2, null, { timeout: deadline });
  await settings.waitForFunction(() => window.__seen.length === 2, null, { timeout: deadline });

  assert.deepEqual(await seen(main), [{ domain: "todo" }, { domain: "memo", source: "tauri-widget-bridge" }]);
  assert.deepEqual(await seen(settings), [{ domain: "todo", source: "tauri-widget-bridge" }, { domain: "memo" }]);
  assert.deepEqual(await emits(main), ["todo"]);
  assert.deepEqual(await emits(settings), ["memo"]);
  await context.close();
});

test("a widget page does not run the data-changed bridge", async () => {
  const context = await browser.newContext();
  // Signed out, so that the widget frame's own refresh listener stays off: only a bridge would listen.
  const widget = await openWindow(context, server.origin, "/desktop-widget/?bubble=todo", {
    label: "teroa-widget-todo",
    signedIn: false,
  });
  const main = await openWindow(context, server.origin, "/", { signedIn: false });
  await bridgeReady(main);
  await recordDataChanges(widget);
  await change(main, "todo");
  // Once the event has reached the widget window, a bridge there would have passed it on.
  await widget.waitForFunction(
    () => window.__TEROA_FAKE__.received.some((message) => message.event === "teroa-widget-data-changed"),
    null,
    { timeout: deadline },
  );
  await widget.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
  assert.equal(await widget.evaluate(() => window.__TEROA_FAKE__.listenerCount("teroa-widget-data-changed")), 0);
  assert.deepEqual(await seen(widget), []);
  await context.close();
});

for (const [route, label] of [
  ["/", "main"],
  ["/desktop-widget/?bubble=bar", "teroa-widget-bar"],
]) {
  test(`inside the shell ${route} swallows developer keys and the right button, and still copies`, async () => {
    const context = await browser.newContext();
    // A widget window shows its surface only to a signed-in user.
    await context.addInitScript({ content: `localStorage.setItem("teroa-auth-session", ${JSON.stringify(JSON.stringify(sampleSession))});` });
    const page = await openWindow(context, server.origin, route, { label });
    await page.waitForFunction(() => document.querySelector("h1") !== null, null, { timeout: deadline });
    await page.evaluate(() => {
      window.__events = [];
      for (const type of ["keydown", "contextmenu", "mousedown", "copy"])
        document.addEventListener(type, (event) => window.__events.push(type === "keydown" ? `key ${event.key}` : type));
    });
    // The gate is installed after mount; wait until it cancels a key of its own.
    await page.waitForFunction(
      () => {
        const probe = new KeyboardEvent("keydown", { key: "F12", cancelable: true });
        window.dispatchEvent(probe);
        return probe.defaultPrevented;
      },
      null,
      { timeout: deadline, polling: 50 },
    );
    await page.evaluate(() => (window.__events.length = 0));
    await page.keyboard.press("F12");
    await page.keyboard.press("Control+Shift+I");
    await page.keyboard.press("Shift+F10");
    await page.mouse.click(20, 20, { button: "right" });
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelector("h1"));
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press("Control+c");
    await page.waitForFunction(() => window.__events.includes("copy"), null, { timeout: deadline });
    // The modifiers reach the page; F12, I, F10 and the right button do not.
    assert.deepEqual(await page.evaluate(() => window.__events), [
      "key Control",
      "key Shift",
      "key Shift",
      "key Control",
      "key c",
      "copy",
    ]);
    await context.close();
  });
}

test("outside the shell the page takes the browser branch", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const problems = watchProblems(page);
  await page.goto(`${server.origin}/`, { waitUntil: "networkidle" });
  await page.evaluate(() => {
    window.__keys = [];
    document.addEventListener("keydown", (event) => window.__keys.push(event.key));
  });
  await page.keyboard.press("F12");
  await page.waitForFunction(() => window.__keys.includes("F12"), null, { timeout: deadline });
  assert.equal(await page.evaluate(() => "__TEROA__" in window), false);
  assert.deepEqual(problems, []);
  await context.close();
});

test("the page policy refuses a script injected into the page", { skip: pagePolicy ? false : "no page policy tool given" }, async () => {
  const context = await browser.newContext();
  const page = await openWindow(context, server.origin, "/_not-found/");
  await page.waitForFunction(() => document.querySelector("h1") !== null, null, { timeout: deadline });
  await page.evaluate(() => {
    window.__violations = [];
    document.addEventListener("securitypolicyviolation", (event) => window.__violations.push(event.violatedDirective));
    const script = document.createElement("script");
    script.textContent = "window.__injected = true;";
    document.body.append(script);
    const holder = document.createElement("div");
    holder.innerHTML = '<img src="data:," onerror="window.__injected = true">';
    document.body.append(holder);
  });
  await page.waitForFunction(() => window.__violations.length >= 2, null, { timeout: deadline });
  assert.equal(await page.evaluate(() => window.__injected), undefined);
  assert.ok((await page.evaluate(() => window.__violations)).every((directive) => directive.startsWith("script-src")));
  await context.close();
});

test("the fake shell shares native state between windows and checks operations by window label", async () => {
  const context = await browser.newContext();
  const main = await openWindow(context, server.origin, "/");
  const widget = await openWindow(context, server.origin, "/desktop-widget/?bubble=memo", { label: "teroa-widget-memo" });
  const overlay = await openWindow(context, server.origin, "/desktop-widget/onboarding/", { label: "onboarding" });
  await main.evaluate(() =>
    window.__TEROA__.invoke("store_widget_pref", { input: { cacheKey: "sub:u1:personal", kind: "memo", valueJson: '{"open":true}' } }),
  );
  // Storage written in one window reaches the others shortly after, not at once.
  await widget.waitForFunction(
    () =>
      window.__TEROA__
        .invoke("read_widget_pref", { input: { cacheKey: "sub:u1:personal", kind: "memo" } })
        .then((reply) => reply?.valueJson === '{"open":true}'),
    null,
    { timeout: deadline },
  );
  const attempt = (page) =>
    page.evaluate(() => window.__TEROA__.invoke("plugin:window|start_dragging").then(() => "allowed", (error) => error));
  assert.equal(await attempt(widget), "allowed");
  assert.equal(await attempt(overlay), "Command plugin:window|start_dragging not allowed by ACL");
  assert.equal(
    await main.evaluate(() => window.__TEROA__.invoke("plugin:webview|internal_toggle_devtools").catch((error) => error)),
    "Command plugin:webview|internal_toggle_devtools not allowed by ACL",
  );
  await context.close();
});
