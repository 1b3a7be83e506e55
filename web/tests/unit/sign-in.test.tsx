// Sign-in end to end against the fake shell and the fake service: the shell's part (authorize
// address, loopback, code exchange) is played by the fake bridge's replies, which call the fake
// service as the shell would.
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
// @ts-expect-error: the fake service is plain JavaScript without types
import { startFakeService } from "../../tools/fake-service/server.mjs";
import { AuthPanel } from "@/session/auth-panel";
import { completeBrowserSignIn, LOOPBACK_REDIRECT_URI, startBrowserSignIn } from "@/session/sign-in";
import { returnPathOfState } from "@/session/sign-in-state";
import { commandCalls, installFakeShell, type FakeShell } from "./shell-fixture";
import { storedSession } from "./service-fixture";

let service: any;
let shell: FakeShell | undefined;
let moves: string[];

beforeAll(async () => {
  service = await startFakeService();
  service.allowOrigin(window.location.origin);
});
afterAll(() => service?.close());

beforeEach(async () => {
  await fetch(`${service.origin}/__control/reset`, { method: "POST" });
  vi.stubEnv("NEXT_PUBLIC_TEROA_API_BASE_URL", service.origin);
  window.localStorage.clear();
  window.sessionStorage.clear();
  moves = [];
  vi.spyOn(window.location, "replace").mockImplementation((to) => void moves.push(String(to)));
  vi.spyOn(window.location, "assign").mockImplementation((to) => void moves.push(String(to)));
});

afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = undefined;
  vi.unstubAllEnvs();
});

async function serviceCall(path: string, init: RequestInit = {}) {
  const response = await fetch(service.origin + path, { ...init, headers: { "Content-Type": "application/json" } });
  const body = await response.json();
  if (!body.success) throw `${body.error.message} [${body.error.code}, HTTP ${response.status}]`;
  return body.data;
}

// The shell's two sign-in commands, talking to the fake service; the browser's redirect brings
// back the state that the authorize address carries.
function installSigningInShell(redirectState?: (sent: string) => string) {
  shell = installFakeShell();
  shell.setReply("get_tauri_google_authorization_url", ({ input }: any) =>
    serviceCall(`/api/auth/google/authorize?clientType=TAURI&redirectUri=${encodeURIComponent(input.redirectUri)}&state=${encodeURIComponent(input.state)}`),
  );
  shell.setReply("complete_tauri_google_oauth", async ({ input }: any) => {
    const sent = new URL(input.authorizeUrl).searchParams.get("state") ?? "";
    const returned = redirectState ? redirectState(sent) : sent;
    if (input.expectedState && returned !== input.expectedState) throw "Tauri OAuth loopback state mismatch";
    return serviceCall("/api/auth/google/callback", {
      method: "POST",
      body: JSON.stringify({ clientType: "TAURI", code: "code-1", redirectUri: input.redirectUri }),
    });
  });
  return shell;
}

const button = () => screen.getByRole("button") as HTMLButtonElement;

describe("signing in inside the shell", () => {
  it("stores the session with its mirror, opens the main window's route and lands on /app/", async () => {
    installSigningInShell();
    render(<AuthPanel />);
    expect(button().textContent).toBe("구글로 로그인");
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    await waitUntil(() => expect(moves).toContain("/app/"));
    expect(storedSession()).toMatchObject({ clientType: "TAURI", accessToken: expect.stringMatching(/^fake-access-/) });
    const calls = commandCalls(shell!);
    const authorize = calls.find((call) => call.name === "get_tauri_google_authorization_url")!.args.input;
    const complete = calls.find((call) => call.name === "complete_tauri_google_oauth")!.args.input;
    expect(authorize).toMatchObject({ apiBaseUrl: service.origin, redirectUri: LOOPBACK_REDIRECT_URI });
    expect(complete).toMatchObject({ apiBaseUrl: service.origin, expectedState: authorize.state, redirectUri: LOOPBACK_REDIRECT_URI });
    expect(JSON.parse(atob(authorize.state))).toEqual({ nonce: expect.any(String), returnTo: "/app/" });
    expect(calls.find((call) => call.name === "store_tauri_auth_session")).toBeDefined();
    expect(calls.find((call) => call.name === "open_main_window_route")!.args).toEqual({ input: { route: "/app/" } });
    expect(button().disabled).toBe(true);
  });

  it("sends a fresh state with every attempt", async () => {
    installSigningInShell();
    shell!.fail("complete_tauri_google_oauth", "Tauri OAuth loopback timed out");
    render(<AuthPanel />);
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "complete_tauri_google_oauth")).toHaveLength(2));
    const states = commandCalls(shell!)
      .filter((call) => call.name === "get_tauri_google_authorization_url")
      .map((call) => call.args.input.state);
    expect(new Set(states).size).toBe(2);
  });

  it.each([
    ["a loopback time-out", "complete_tauri_google_oauth", "Tauri OAuth loopback timed out", "로그인 처리 실패: complete-oauth: Tauri OAuth loopback timed out"],
    ["an unusable service address", "get_tauri_google_authorization_url", "Tauri API base URL must be HTTPS or a local development URL", "로그인 처리 실패: authorize: Tauri API base URL must be HTTPS or a local development URL"],
    ["a fault that is no text", "complete_tauri_google_oauth", { weird: true }, "로그인 처리 실패: complete-oauth: Unknown error"],
  ])("%s shows its text and enables the button again, storing nothing", async (_name, command, fault, text) => {
    installSigningInShell();
    shell!.fail(command, fault);
    render(<AuthPanel />);
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    expect(await waitUntil(() => screen.getByRole("alert"))).toHaveProperty("textContent", text);
    expect(button().disabled).toBe(false);
    expect(storedSession()).toBeNull();
    expect(moves).toEqual([]);
  });

  it("a redirect that brings another state is refused by the shell and stores nothing", async () => {
    installSigningInShell(() => "forged");
    render(<AuthPanel />);
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    expect((await waitUntil(() => screen.getByRole("alert"))).textContent).toBe("로그인 처리 실패: complete-oauth: Tauri OAuth loopback state mismatch");
    expect(service.requests.filter((entry: any) => entry.path === "/api/auth/google/callback")).toHaveLength(0);
  });

  it("falls back to showing the main window when its route cannot be opened; the sign-in still counts", async () => {
    installSigningInShell();
    shell!.fail("open_main_window_route", "no main window");
    shell!.fail("store_tauri_auth_session", "disk full");
    render(<AuthPanel />);
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    await waitUntil(() => expect(moves).toContain("/app/"));
    expect(commandCalls(shell!).map((call) => call.name)).toContain("show_main_window");
    expect(storedSession()).not.toBeNull();
  });
});

describe("signing in in a browser", () => {
  it("leaves for the provider with a random state and accepts only that state back, once", async () => {
    const left: string[] = [];
    await expect(startBrowserSignIn((url) => left.push(url))).resolves.toBeNull();
    const sent = new URL(left[0]).searchParams.get("state")!;
    expect(sent).not.toBe("login");
    expect(returnPathOfState(sent)).toBe("/app");
    const authorize = service.requests.find((entry: any) => entry.path === "/api/auth/google/authorize");
    expect(authorize.query).toContain("clientType=WEB");

    await expect(completeBrowserSignIn(`?code=c1&state=${encodeURIComponent(sent)}`)).resolves.toEqual({ kind: "signed-in", returnTo: "/app" });
    expect(storedSession()).toMatchObject({ clientType: "WEB" });
    // The same state a second time: nothing is waiting for it any more.
    window.localStorage.clear();
    await expect(completeBrowserSignIn(`?code=c2&state=${encodeURIComponent(sent)}`)).resolves.toEqual({ kind: "refused" });
    expect(storedSession()).toBeNull();
  });

  it.each([
    ["another state", `?code=c1&state=${encodeURIComponent(btoa(JSON.stringify({ nonce: "x", returnTo: "/app" })))}`],
    ["the old constant state", "?code=c1&state=login"],
    ["no state", "?code=c1"],
  ])("a callback with %s is refused without exchanging the code", async (_name, search) => {
    await startBrowserSignIn(() => {});
    await expect(completeBrowserSignIn(search)).resolves.toEqual({ kind: "refused" });
    expect(service.requests.filter((entry: any) => entry.path === "/api/auth/google/callback")).toHaveLength(0);
    expect(storedSession()).toBeNull();
  });

  it("a callback without a code says so", async () => {
    await expect(completeBrowserSignIn("?state=x")).resolves.toEqual({ kind: "no-code" });
  });

  it("an unconfigured provider shows the configuration text and enables the button again", async () => {
    await fetch(`${service.origin}/__control/reply`, {
      method: "POST",
      body: JSON.stringify({ method: "GET", path: "/api/auth/google/authorize", data: { authorizeUrl: "https://accounts.google.com/o/oauth2/v2/auth?client_id=CHANGE_ME" } }),
    });
    render(<AuthPanel />);
    await waitUntil(() => expect(button().disabled).toBe(false));
    fireEvent.click(button());
    expect((await waitUntil(() => screen.getByRole("alert"))).textContent).toBe("구글 로그인 설정을 확인하고 있습니다. 잠시 뒤 다시 시도해 주세요.");
    expect(button().disabled).toBe(false);
    expect(moves).toEqual([]);
  });

  it.each([
    [null, "/app"],
    ["login", "/app"],
    [btoa(JSON.stringify({ returnTo: "/app/chat?x=1" })), "/app/chat?x=1"],
    [btoa(JSON.stringify({ returnTo: "https://evil.example/app" })), "/app"],
    ["%%%", "/app"],
  ])("the state %j returns to %s", (state, want) => {
    expect(returnPathOfState(state)).toBe(want);
  });
});

describe("connecting the calendar inside the shell", () => {
  it.each([
    ["with a state in the address", "https://accounts.google.com/o/oauth2/v2/auth?client_id=c&state=s-1", "s-1"],
    ["without one", "https://accounts.google.com/o/oauth2/v2/auth?client_id=c", undefined],
  ])("%s hands the shell the state to expect and sends the code on", async (_name, authorizeUrl, expectedState) => {
    shell = installFakeShell();
    shell.setReply("start_tauri_google_oauth_loopback", { code: "cal-code", state: expectedState ?? null });
    await fetch(`${service.origin}/__control/reply`, { method: "POST", body: JSON.stringify({ method: "GET", path: "/api/calendar/google/connect", data: { authorizeUrl } }) });
    await fetch(`${service.origin}/__control/reply`, { method: "POST", body: JSON.stringify({ method: "POST", path: "/api/calendar/google/callback", data: { status: "ACTIVE" } }) });
    const { startGoogleCalendarConnect } = await import("@/session/calendar-connect");
    await expect(startGoogleCalendarConnect()).resolves.toEqual({ status: "ACTIVE" });
    const loopback = commandCalls(shell).find((call) => call.name === "start_tauri_google_oauth_loopback")!.args.input;
    expect(loopback).toEqual({ authorizeUrl, redirectUri: LOOPBACK_REDIRECT_URI, ...(expectedState ? { expectedState } : {}) });
    const connect = service.requests.find((entry: any) => entry.path === "/api/calendar/google/connect");
    expect(connect.query).toBe(`?redirectUri=${encodeURIComponent(LOOPBACK_REDIRECT_URI)}`);
    expect(service.requests.find((entry: any) => entry.path === "/api/calendar/google/callback").body).toEqual({ code: "cal-code", redirectUri: LOOPBACK_REDIRECT_URI });
  });
});
