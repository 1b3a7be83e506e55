// Sign-in in the built pages against the fake service: the service's address of the shipped build
// is routed to the fake service, and the provider's sign-in page to a stand-in that sends the
// browser straight back with a code.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { deadline, openWindow, startBrowserTestWorld } from "./harness.mjs";

const SHIPPED_SERVICE = "https://api.teroa.app";

let service;
let server;
let browser;
let closeWorld;

before(async () => {
  ({ service, server, browser, close: closeWorld } = await startBrowserTestWorld());
});

after(() => closeWorld?.());

async function signInContext() {
  // A Korean browser: the sign-in page speaks the browser's language when nothing is chosen.
  const context = await browser.newContext({ locale: "ko-KR" });
  await context.route(`${SHIPPED_SERVICE}/**`, async (route) => {
    const url = route.request().url().replace(SHIPPED_SERVICE, service.origin);
    // A request still in flight when its page or context closes has nothing left to answer.
    await route.fetch({ url }).then((response) => route.fulfill({ response })).catch(() => {});
  });
  // The provider: back to the redirect address with a code and the state it was given.
  await context.route("https://accounts.google.com/**", async (route) => {
    const asked = new URL(route.request().url());
    const back = new URL(asked.searchParams.get("redirect_uri"));
    back.searchParams.set("code", "code-1");
    back.searchParams.set("state", asked.searchParams.get("state") ?? "");
    await route.fulfill({ status: 302, headers: { Location: back.toString() } });
  });
  return context;
}

// The shell's sign-in commands as the shell runs them: ask the service, then exchange the code.
const playShellSignIn = (page, fault) =>
  page.evaluate((fault) => {
    const fake = window.__TEROA_FAKE__;
    const call = async (url, init) => {
      const body = await (await fetch(url, { ...init, headers: { "Content-Type": "application/json" } })).json();
      if (!body.success) throw `${body.error.message} [${body.error.code}]`;
      return body.data;
    };
    fake.setReply("get_tauri_google_authorization_url", ({ input }) =>
      call(`${input.apiBaseUrl}/api/auth/google/authorize?clientType=TAURI&redirectUri=${encodeURIComponent(input.redirectUri)}&state=${encodeURIComponent(input.state)}`),
    );
    fake.setReply("complete_tauri_google_oauth", ({ input }) => {
      if (fault) throw fault;
      return call(`${input.apiBaseUrl}/api/auth/google/callback`, {
        method: "POST",
        body: JSON.stringify({ clientType: "TAURI", code: "code-1", redirectUri: input.redirectUri }),
      });
    });
  }, fault ?? null);

const storedSession = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("teroa-auth-session") ?? "null"));

test("the shell's sign-in lands on /app/ with the session stored and mirrored", async () => {
  const context = await signInContext();
  const page = await openWindow(context, server.origin, "/login/", { signedIn: false });
  await playShellSignIn(page);
  const button = page.getByRole("button", { name: "구글로 로그인" });
  await button.click();
  // The sign-in and the sign-in page's own gate can both send the page on: the second navigation
  // aborts the first, so the landing is waited for by its address, not by one navigation's load.
  await page.waitForFunction(() => location.pathname === "/app/" && document.readyState === "complete", null, {
    timeout: deadline,
  });
  const session = await storedSession(page);
  assert.equal(session.clientType, "TAURI");
  assert.match(session.accessToken, /^fake-access-/);
  const mirror = await page.evaluate(() => window.__TEROA_FAKE__.state().authSession);
  assert.equal(JSON.parse(mirror.sessionJson).accessToken, session.accessToken);
  const exchange = service.requests.find((entry) => entry.path === "/api/auth/google/callback");
  assert.equal(exchange.body.redirectUri, "http://127.0.0.1:3791/auth/callback");
  await context.close();
});

test("a loopback time-out shows its text and enables the button again", async () => {
  const context = await signInContext();
  const page = await openWindow(context, server.origin, "/login/", { signedIn: false });
  await playShellSignIn(page, "Tauri OAuth loopback timed out");
  const button = page.getByRole("button", { name: "구글로 로그인" });
  await button.click();
  const alert = page.getByRole("alert");
  await alert.waitFor({ timeout: deadline });
  assert.equal(await alert.textContent(), "로그인 처리 실패: complete-oauth: Tauri OAuth loopback timed out");
  assert.equal(await button.isEnabled(), true);
  assert.equal(await storedSession(page), null);
  await context.close();
});

test("the gate sends a signed-out app page to /login and a signed-in sign-in page to /app/", async () => {
  const context = await signInContext();
  const page = await openWindow(context, server.origin, "/app/settings", { signedIn: false });
  await page.waitForURL(`${server.origin}/login`, { timeout: deadline });
  // The surfaces were stopped on the way: the flag is off.
  assert.equal(await page.evaluate(() => window.__TEROA_FAKE__.state().authenticatedSurfaces), false);
  const signedIn = await openWindow(await signInContext(), server.origin, "/login/");
  await signedIn.waitForURL(`${server.origin}/app/`, { timeout: deadline });
  await context.close();
  await signedIn.context().close();
});

test("in a browser the sign-in goes out with a state of its own and comes back to /app", async () => {
  const context = await signInContext();
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  await page.goto(`${server.origin}/login/`);
  await page.getByRole("button", { name: "구글로 로그인" }).click();
  await page.waitForURL(`${server.origin}/app`, { timeout: deadline });
  const authorize = service.requests.filter((entry) => entry.path === "/api/auth/google/authorize").at(-1);
  const state = new URLSearchParams(authorize.query).get("state");
  assert.notEqual(state, "login");
  assert.equal(JSON.parse(Buffer.from(state, "base64").toString("utf8")).returnTo, "/app");
  assert.equal((await storedSession(page)).clientType, "WEB");
  await context.close();
});

test("a callback with a state this tab did not send is refused", async () => {
  const context = await signInContext();
  const page = await context.newPage();
  page.setDefaultTimeout(deadline);
  const before = service.requests.filter((entry) => entry.path === "/api/auth/google/callback").length;
  await page.goto(`${server.origin}/auth/callback/?code=stolen&state=login`);
  const alert = page.getByRole("alert");
  await alert.waitFor({ timeout: deadline });
  assert.match(await alert.textContent(), /이 로그인 요청은 이 창에서 시작되지 않았습니다/);
  assert.equal(service.requests.filter((entry) => entry.path === "/api/auth/google/callback").length, before);
  assert.equal(await storedSession(page), null);
  await context.close();
});
