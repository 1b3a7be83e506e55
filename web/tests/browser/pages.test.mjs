// Loads built pages in Debian's Chromium, as a browser would without the shell, and checks that
// each renders with every request answered. TEROA_WEB_EXPORT names the export (default: dist/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { deadline, startBrowserTestWorld, watchProblems } from "./harness.mjs";

let server;
let browser;
let closeWorld;

before(async () => {
  ({ server, browser, close: closeWorld } = await startBrowserTestWorld({ withService: false }));
});

after(() => closeWorld?.());

for (const route of ["/", "/login/", "/desktop-widget/?bubble=bar", "/desktop-widget/onboarding/"]) {
  test(`page ${route} renders the product name`, async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(deadline);
    const problems = watchProblems(page);
    const loaded = [];
    page.on("request", (request) => loaded.push(new URL(request.url()).pathname));
    await page.goto(server.origin + route, { waitUntil: "networkidle" });
    // The onboarding overlay's heading is its first step's title; the others name the product.
    if (route.includes("onboarding")) assert.ok((await page.locator("h1").textContent()).trim().length > 0);
    else assert.equal(await page.locator("h1").textContent(), "Teroa");
    assert.deepEqual(problems, []);
    // Outside the shell the shell's interface is never loaded.
    assert.deepEqual(loaded.filter((path) => path.includes("framework")), []);
    await page.close();
  });
}

// The member pages need a session: without one a browser is sent to sign-in.
for (const route of ["/app/", "/app/settings"]) {
  test(`page ${route} sends a signed-out browser to sign-in`, async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(deadline);
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    const loaded = [];
    page.on("request", (request) => loaded.push(new URL(request.url()).pathname));
    await page.goto(server.origin + route, { waitUntil: "load" });
    await page.waitForURL((url) => url.pathname.replace(/\/$/, "") === "/login");
    // The onboarding overlay's heading is its first step's title; the others name the product.
    if (route.includes("onboarding")) assert.ok((await page.locator("h1").textContent()).trim().length > 0);
    else assert.equal(await page.locator("h1").textContent(), "Teroa");
    assert.deepEqual(errors, []);
    assert.deepEqual(loaded.filter((path) => path.includes("framework")), []);
    await page.close();
  });
}
