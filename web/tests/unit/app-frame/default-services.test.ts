// The frame's default services are the pages' own: the service client's sign-out, the session
// store's rules, the shell's room-list caches, the notification rules and the chat widget hand-off.
import { describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { installFakeService, sessionFor, storeSession, storedSession } from "../service-fixture";
import { waitUntil } from "../wait";

let shell: FakeShell | undefined;
fakeShellPerTest({ freshModules: true, restoreStubs: true, after: () => (shell = undefined) });

const WINDOWS_AGENT = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15";
const LINUX_AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";

async function services() {
  return (await import("@/app-layout/default-frame-services")).defaultFrameServices();
}

const calls = (name: string) => commandCalls(shell!).filter((call) => call.name === name);

describe("the frame's default services", () => {
  it.each([
    ["inside the shell", true],
    ["in a browser", false],
  ])("sign out %s through the service client: the refresh token goes with it and the session is cleared", async (_name, inShell) => {
    if (inShell) shell = installFakeShell();
    const service = installFakeService();
    service.route("POST", "/api/auth/logout", () => ({ data: null }));
    storeSession(sessionFor(1, { clientType: inShell ? "TAURI" : "WEB" }));
    await (await services()).logout();
    expect(service.requests("/api/auth/logout").map((entry) => entry.body)).toEqual([
      { clientType: inShell ? "TAURI" : "WEB", refreshToken: "refresh-1" },
    ]);
    expect(storedSession()).toBeNull();
    if (inShell) await waitUntil(() => expect(calls("clear_tauri_auth_session")).toHaveLength(1));
  });

  it("a sign-out the service refuses still clears the session and the shell's copy", async () => {
    shell = installFakeShell();
    const service = installFakeService();
    service.route("POST", "/api/auth/logout", () => ({ status: 500, error: { code: "X", message: "down" } }));
    storeSession(sessionFor(1, { clientType: "TAURI" }));
    await expect((await services()).logout()).rejects.toThrow();
    expect(storedSession()).toBeNull();
    await waitUntil(() => expect(calls("clear_tauri_auth_session")).toHaveLength(1));
  });

  it("reads the stored session by the session rules: a record without a token type counts as none", async () => {
    const frame = await services();
    storeSession(sessionFor(1));
    expect(frame.readStoredSession()?.user).toEqual({ id: "user-1", name: "Sample User" });
    const { tokenType: _drop, ...partial } = sessionFor(2);
    window.localStorage.setItem("teroa-auth-session", JSON.stringify(partial));
    expect(frame.readStoredSession()).toBeNull();
    expect(storedSession()).toBeNull();
  });

  it.each([
    ["a Windows shell", WINDOWS_AGENT, true, { startTimeoutMs: 1000, inboxDelayMs: 700 }],
    ["a Linux shell", LINUX_AGENT, true, { startTimeoutMs: null, inboxDelayMs: 0 }],
    ["a browser on Windows", WINDOWS_AGENT, false, { startTimeoutMs: null, inboxDelayMs: 0 }],
  ])("in %s the user is waited for and the inbox delayed as the start-up profile says", async (_name, agent, inShell, want) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
    if (inShell) shell = installFakeShell();
    const frame = await services();
    expect({ startTimeoutMs: frame.startTimeoutMs, inboxDelayMs: frame.inboxDelayMs }).toEqual(want);
  });

  it("a stored profile other than windows lifts the limit on the user's answer once it is read", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(WINDOWS_AGENT);
    shell = installFakeShell({ replies: { read_widget_pref: { valueJson: JSON.stringify({ profile: "fast", platform: "windows" }) } } });
    const frame = await services();
    await waitUntil(() => expect(frame.startTimeoutMs).toBeNull());
    expect(frame.inboxDelayMs).toBe(700);
  });

  it("inside a Windows shell reads and writes the room-list caches in the shell's preferences", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(WINDOWS_AGENT);
    shell = installFakeShell();
    const frame = await services();
    expect(await frame.readRoomListCache()).toBeNull();
    frame.writeRoomListCache([{ id: "room-a", name: "Alpha" }]);
    frame.writeChatRoomCache([{ id: "chat-1", chatType: "DIRECT" }]);
    await waitUntil(() => expect(calls("store_widget_pref")).toHaveLength(2));
    expect(calls("store_widget_pref").map((call) => [call.args.input.cacheKey, call.args.input.kind])).toEqual([
      ["teroa:windows-project-rooms:v1", "windows_project_rooms"],
      ["teroa:windows-chat-rooms:v1", "windows_chat_rooms"],
    ]);
    expect(await frame.readRoomListCache()).toEqual([{ id: "room-a", name: "Alpha" }]);
  });

  it("counts a notification as displayable by the presentation rules, not only by its status", async () => {
    const frame = await services();
    expect(frame.isDisplayable({ id: "n1", status: "UNREAD", title: "", body: "jobId=agent-job-7f3a" })).toBe(false);
    expect(frame.isDisplayable({ id: "n2", status: "UNREAD", title: "Alpha invited you", body: "Join the room" })).toBe(true);
    expect(frame.isDisplayable({ id: "n3", status: "ARCHIVED", title: "Alpha invited you", body: "Join the room" })).toBe(false);
  });

  it("inside the shell opens the chat widget for the chat's project room and records the hand-off", async () => {
    shell = installFakeShell();
    const frame = await services();
    expect(await frame.openChatWidget("chat-9", "room-a")).toBe(true);
    expect(calls("open_widget_window").map((call) => call.args.input)).toEqual([
      { bubbleType: "chat", mode: "DEFAULT", selectedRoomId: "room-a", windowId: "chat" },
    ]);
    await waitUntil(() => expect(shell!.state().usageEvents.map((event: any) => event.eventType)).toEqual(["handoff:notification"]));

    shell.fail("open_widget_window", "no widget");
    expect(await frame.openChatWidget("chat-9")).toBe(false);
  });

  it("outside the shell never opens a widget", async () => {
    expect(await (await services()).openChatWidget("chat-9", "room-a")).toBe(false);
  });
});
