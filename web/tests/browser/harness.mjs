// What the browser tests share: the built export served as the shell serves it (same paths, same
// page policy), Debian's Chromium, and pages that play the shell's windows with the fake bridge
// injected before their own scripts.
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdir, readFile, stat } from "node:fs/promises";
import { extname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { after, before } from "node:test";
import { startFakeService } from "../../tools/fake-service/server.mjs";
import { shellPermissions } from "../support/permissions.mjs";

// Every wait is for a condition, with a deadline far above an idle machine's: the tests may run on a
// fully loaded one.
export const deadline = 120_000;

// Where the tests keep their screenshots, made by the test world's start; none unless asked for.
export const screenshots = process.env.TEROA_SCREENSHOT_DIR;

const here = fileURLToPath(new URL(".", import.meta.url));
const exportDir = resolve(process.env.TEROA_WEB_EXPORT ?? join(here, "../../dist"));
const fakeBridgeSource = await readFile(join(here, "../support/fake-bridge.js"), "utf8");
const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

// The program's own policy, from the tool the C++ build makes (for the build's service addresses,
// or for a given service origin); none when run by hand without it.
export function pagePolicyFor(serviceOrigin) {
  const tool = process.env.TEROA_PAGE_POLICY_TOOL;
  if (!tool) return null;
  return execFileSync(tool, serviceOrigin ? [serviceOrigin] : [], { encoding: "utf8" }).trim();
}

export const pagePolicy = pagePolicyFor();

async function isFile(path) {
  try {
    return (await stat(path)).isFile();
  } catch {
    return false;
  }
}

// Resolves like the shell does for the pages: a route with or without "/" serves its index.html.
async function fileFor(urlPath) {
  const relative = decodeURIComponent(urlPath).replace(/^\/+|\/+$/g, "");
  if (relative.split("/").includes("..")) return null;
  for (const candidate of [relative, `${relative}.html`, join(relative, "index.html")]) {
    const path = join(exportDir, candidate);
    if (candidate && (await isFile(path))) return path;
  }
  return null;
}

// Serves the export; with `serviceOrigin`, under the policy of a build pointed at that service.
export async function startPageServer({ serviceOrigin } = {}) {
  const policy = serviceOrigin ? pagePolicyFor(serviceOrigin) : pagePolicy;
  const server = createServer(async (request, response) => {
    const path = await fileFor(new URL(request.url, "http://127.0.0.1").pathname);
    if (!path) {
      response.writeHead(404).end();
      return;
    }
    const type = types[extname(path)] ?? "application/octet-stream";
    const headers = { "Content-Type": type };
    if (policy && type === "text/html") headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers);
    response.end(await readFile(path));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => server.close(done)) };
}

// The fake service's user has been through the first run (role, tour, widget tutorial), unless the
// context's own scripts stored another record first.
const onboardingDone = `if (!localStorage.getItem("teroa.onboarding.v1")) localStorage.setItem("teroa.onboarding.v1", ${JSON.stringify(
  JSON.stringify({
    userId: "user-1",
    completedAt: "2026-12-01T00:00:00.000Z",
    role: null,
    tutorialCompletedAt: "2026-12-01T00:00:00.000Z",
    widgetTutorialCompletedAt: "2026-12-01T00:00:00.000Z",
  }),
)});`;

// With `firstRun`, the pages find no onboarding record and show the first run; otherwise every
// context of the browser (also those of browser.newPage) starts with it done.
export async function launchBrowser({ firstRun = false } = {}) {
  const browser = await startBrowser();
  if (firstRun) return browser;
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    await context.addInitScript({ content: onboardingDone });
    return context;
  };
  return browser;
}

// What a test file runs against: the fake service (none with `withService: false`) allowed to answer
// the page server's origin, the page server (under the policy of a build pointed at the fake service
// with `policyForService`), and the browser (`firstRun` as for launchBrowser). `close` stops what
// has started; a start that fails part way stops it before the error is passed on.
export async function startBrowserTestWorld({ withService = true, policyForService = false, firstRun = false } = {}) {
  const world = {
    close: async () => {
      await world.browser?.close();
      await world.server?.close();
      await world.service?.close();
    },
  };
  try {
    if (screenshots) await mkdir(screenshots, { recursive: true });
    if (withService) world.service = await startFakeService();
    world.server = await startPageServer(policyForService ? { serviceOrigin: world.service.origin } : {});
    world.service?.allowOrigin(world.server.origin);
    world.browser = await launchBrowser({ firstRun });
  } catch (error) {
    await world.close().catch(() => {});
    throw error;
  }
  return world;
}

// The world of one test file: started before its first test (startBrowserTestWorld's options),
// closed after its last. Its fields are there once the first test runs.
export function browserTestWorldPerFile(options) {
  const world = {};
  before(async () => Object.assign(world, await startBrowserTestWorld(options)));
  after(() => world.close?.());
  return world;
}

// The context's calls to the build's service address, whatever it is, are answered by the fake
// service. With `cors`, each answer carries the page origin's credentialed CORS headers.
// `letGo` names the failed forwards that are dropped: "closed" those of a request still on its way
// when its page or context closes (nobody is left to answer), "any" every one, "none" none.
// `fetchOptions(request)` adds to what is forwarded.
export function proxyServiceRoutes(context, server, service, { cors = false, letGo = "closed", fetchOptions } = {}) {
  return context.route(
    (url) => url.pathname.startsWith("/api/") && url.origin !== server.origin,
    async (route) => {
      const url = new URL(route.request().url());
      const forward = async () => {
        const response = await route.fetch({ url: service.origin + url.pathname + url.search, ...fetchOptions?.(route.request()) });
        if (!cors) return route.fulfill({ response });
        await route.fulfill({ response, headers: { ...response.headers(), "access-control-allow-origin": server.origin, "access-control-allow-credentials": "true" } });
      };
      if (letGo === "none") return forward();
      try {
        await forward();
      } catch (error) {
        if (letGo === "any") return;
        if (!String(error).includes("disposed") && !String(error).includes("closed")) throw error;
      }
    },
  );
}

// Stores a session and a language (either may be left out) once per tab, before its first page's
// scripts: a reload or a later page of the same tab keeps what the pages changed since.
export function seedStorage(context, { session = null, locale = null } = {}) {
  const seed = { session, locale };
  return context.addInitScript({
    content: `(() => { const seed = ${JSON.stringify(seed)};
      if (sessionStorage.getItem("seeded")) return; sessionStorage.setItem("seeded", "1");
      if (seed.session) localStorage.setItem("teroa-auth-session", JSON.stringify(seed.session));
      if (seed.locale) localStorage.setItem("teroa-locale", seed.locale); })();`,
  });
}

// A context at the main window's size (or `size`) whose service calls the fake service answers
// (with CORS headers), signed in and showing `locale`.
export async function signedInContext({ browser, server, service }, locale, size = { width: 1280, height: 820 }) {
  const context = await browser.newContext({ viewport: size, locale: "en-US" });
  await proxyServiceRoutes(context, server, service, { cors: true });
  await seedStorage(context, { session: sampleSession, locale });
  return context;
}

// The controls (`controls`, each a selector) under `root` that are cut off: a button whose text is
// wider than it, a control past the root's sides and, with `offScreen`, one past the window's edge.
export function cutOffControls(page, root, controls, { offScreen = true } = {}) {
  return page.evaluate(
    ({ root, controls, offScreen }) => {
      const faults = [];
      const box = document.querySelector(root)?.getBoundingClientRect();
      for (const element of document.querySelectorAll(controls.map((control) => `${root} ${control}`).join(", "))) {
        const rect = element.getBoundingClientRect();
        if (rect.width === 0) continue;
        if (element.tagName === "BUTTON" && element.scrollWidth > element.clientWidth + 1) faults.push(`clipped: ${element.textContent}`);
        if (box && (rect.right > box.right + 1 || rect.left < box.left - 1)) faults.push(`outside: ${element.textContent || element.getAttribute("aria-label")}`);
        if (offScreen && rect.right > window.innerWidth) faults.push(`off screen: ${element.textContent}`);
      }
      return faults;
    },
    { root, controls, offScreen },
  );
}

// A call to the fake service's control API (set a reply, delay, fail, reset...), as its raw reply.
export function controlService(service, path, body) {
  return fetch(`${service.origin}/__control/${path}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
}

// The requests the fake service has logged, oldest first.
export async function serviceRequests(service) {
  return (await (await fetch(`${service.origin}/__control/requests`)).json()).data;
}

// Waits until `check` (maybe async) gives a true value, looking again every 100 ms; fails with
// `what` once the deadline has passed without it. Gives the value.
export async function waitUntil(check, what) {
  const end = Date.now() + deadline;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`not within ${deadline} ms: ${typeof what === "function" ? what() : what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function startBrowser() {
  // Playwright gives the browser a fresh temporary profile of its own.
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    chromiumSandbox: false,
    timeout: deadline,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Collects what goes wrong on a page: script errors, failed and refused requests.
export function watchProblems(page) {
  const problems = [];
  page.on("pageerror", (error) => problems.push(`script error: ${error.message}`));
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });
  page.on("requestfailed", (request) => {
    // A sound or an image cut short (the page moved on while it loaded) is not a fault of the page;
    // a missing one is answered, with its status.
    const aborted = request.failure()?.errorText === "net::ERR_ABORTED";
    if (aborted && ["media", "image"].includes(request.resourceType())) return;
    problems.push(`failed: ${request.url()}`);
  });
  return problems;
}

// A function whose promise resolves once no request of the page is out (and fails after the
// deadline): leaving or reloading a page with requests out fails them. Attach it before the page's
// first request.
export function trackRequests(page) {
  let open = 0;
  const waiters = [];
  const finished = () => {
    open -= 1;
    if (open === 0) for (const waiter of waiters.splice(0)) waiter();
  };
  page.on("request", () => (open += 1));
  page.on("requestfinished", finished);
  page.on("requestfailed", finished);
  return () =>
    open === 0
      ? Promise.resolve()
      : new Promise((resolve, reject) => {
          const late = setTimeout(() => reject(new Error(`${open} requests still out after ${deadline} ms`)), deadline);
          waiters.push(() => {
            clearTimeout(late);
            resolve();
          });
        });
}

// What is wrong with a page's layout: controls (`named`) without an accessible name, a page wider
// than the window or than its `column`, and elements (`placed`) off the screen or, those matching
// `cutOff`, cut off by their own box.
export function pageLayoutFaults(page, { named, placed, cutOff = "*", column = null }) {
  return page.evaluate(
    ({ named, placed, cutOff, column }) => {
      const faults = [];
      const nameOf = (element) => {
        const labelled = element.getAttribute("aria-labelledby");
        if (labelled) return labelled.split(/\s+/).map((id) => document.getElementById(id)?.textContent ?? "").join(" ").trim();
        if (element.getAttribute("aria-label")) return element.getAttribute("aria-label").trim();
        if (element.labels?.length) return [...element.labels].map((label) => label.textContent).join(" ").trim();
        return element.textContent.trim();
      };
      for (const element of document.querySelectorAll(named)) {
        if (!nameOf(element)) faults.push(`no name: ${element.outerHTML.slice(0, 80)}`);
      }
      if (document.documentElement.scrollWidth > window.innerWidth) faults.push(`page wider than the window: ${document.documentElement.scrollWidth}`);
      const main = column ? document.querySelector(column) : null;
      if (main && main.scrollWidth > main.clientWidth + 1) faults.push(`page content wider than its column: ${main.scrollWidth} > ${main.clientWidth}`);
      for (const element of document.querySelectorAll(placed)) {
        const box = element.getBoundingClientRect();
        if (box.width === 0) continue;
        if (box.right > window.innerWidth + 0.5 || box.left < -0.5) faults.push(`off screen: ${nameOf(element) || element.className}`);
        if (element.matches(cutOff) && element.scrollWidth > element.clientWidth + 1) faults.push(`cut off: ${nameOf(element) || element.className}`);
      }
      return faults;
    },
    { named, placed, cutOff, column },
  );
}

// A session the pages accept, for windows of a signed-in shell.
export const sampleSession = {
  accessToken: "access-browser",
  refreshToken: "refresh-browser",
  expiresAt: "2099-01-01T00:00:00.000Z",
  refreshTokenExpiresAt: "2099-02-01T00:00:00.000Z",
  tokenType: "Bearer",
  clientType: "TAURI",
  user: { id: "user-1", name: "Sample User" },
};

// Stores the session once per browser context, before the first page's scripts: signed out, the
// sign-in gate would move app pages to "/login".
const seedSession = `if (!localStorage.getItem("teroa-test-session-seeded")) {
  localStorage.setItem("teroa-test-session-seeded", "1");
  localStorage.setItem("teroa-auth-session", ${JSON.stringify(JSON.stringify(sampleSession))});
}`;

// A page playing the shell window `label`: the fake bridge is in place before the page's scripts.
// The shell is signed in unless `signedIn` is false.
export async function openWindow(context, origin, route, { label = "main", signedIn = true, ...config } = {}) {
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  // As text, not a function: the page policy forbids evaluating strings, and the shell's own bridge
  // arrives the same way, as a script of its own before the page's.
  const settings = JSON.stringify({ label, permissions: shellPermissions(), ...config });
  const seed = signedIn ? seedSession : "";
  await page.addInitScript({ content: `${seed}\n${fakeBridgeSource}\nglobalThis.installTeroaFakeBridge(${settings});` });
  await page.goto(origin + route, { waitUntil: "load" });
  return page;
}

// The shell's fake calls and emits of a page, as plain data.
export function fakeCalls(page) {
  return page.evaluate(() => window.__TEROA_FAKE__.calls.map(({ name, args }) => ({ name, args })));
}
