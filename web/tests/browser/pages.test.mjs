// Loads built pages in Debian's Chromium and checks that each renders, with every request
// answered. TEROA_WEB_EXPORT names the export to serve (default: dist/).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, resolve } from "node:path";
import { chromium } from "playwright-core";

// Every wait is for a condition, with a deadline far above an idle machine's: the tests may run on a
// fully loaded one.
const deadline = 120_000;
const exportDir = resolve(process.env.TEROA_WEB_EXPORT ?? new URL("../../dist", import.meta.url).pathname);
const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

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

let server;
let origin;
let browser;

before(async () => {
  server = createServer(async (request, response) => {
    const path = await fileFor(new URL(request.url, "http://127.0.0.1").pathname);
    if (!path) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[extname(path)] ?? "application/octet-stream" });
    response.end(await readFile(path));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  origin = `http://127.0.0.1:${server.address().port}`;
  // Playwright gives the browser a fresh temporary profile of its own.
  browser = await chromium.launch({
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
});

after(async () => {
  await browser?.close();
  await new Promise((done) => server?.close(done));
});

for (const route of ["/", "/login/", "/app/", "/app/settings", "/desktop-widget/?bubble=bar", "/desktop-widget/onboarding/"]) {
  test(`page ${route} renders the product name`, async () => {
    const page = await browser.newPage();
    page.setDefaultTimeout(deadline);
    const problems = [];
    page.on("pageerror", (error) => problems.push(`script error: ${error.message}`));
    page.on("response", (response) => {
      if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
    });
    page.on("requestfailed", (request) => problems.push(`failed: ${request.url()}`));
    await page.goto(origin + route, { waitUntil: "networkidle" });
    assert.equal(await page.locator("h1").textContent(), "Teroa");
    assert.deepEqual(problems, []);
    await page.close();
  });
}
