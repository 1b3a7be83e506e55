import { describe, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
import { commandCalls, installFakeShell, type FakeShell, fakeShellPerTest } from "./shell-fixture";
import { sessionFor, storeSession } from "./service-fixture";

let shell: FakeShell | undefined;
fakeShellPerTest({ freshModules: true, restoreStubs: true, after: () => (shell = undefined) });

function onWindows() {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/605.1.15");
}

const prefRow = (value: unknown) => ({ valueJson: JSON.stringify(value) });

describe("the start-up profile", () => {
  it.each([
    ["outside the shell", null, false, false, "windows"],
    ["without a stored preference", null, true, false, "windows"],
    ["a stored fast profile on Linux", { profile: "fast", platform: "linux" }, true, false, "fast"],
    ["a fast profile stored on Windows, inside a Windows shell", { profile: "fast", platform: "windows" }, true, true, "fast"],
    ["a fast profile from another platform, inside a Windows shell", { profile: "fast", platform: "macos" }, true, true, "windows"],
    ["an unknown profile name", { profile: "turbo", platform: "linux" }, true, false, "windows"],
  ])("%s gives %s", async (_name, stored, inShell, windows, want) => {
    if (inShell) shell = installFakeShell({ replies: { read_widget_pref: stored ? prefRow(stored) : null } });
    if (windows) onWindows();
    const { readTauriStartupOptimizationConfig } = await import("@/startup/startup-profiles");
    expect((await readTauriStartupOptimizationConfig()).profile).toBe(want);
  });

  it("looks the preference up once per page, under its key", async () => {
    shell = installFakeShell({ replies: { read_widget_pref: prefRow({ profile: "balanced" }) } });
    const { readTauriStartupOptimizationConfig } = await import("@/startup/startup-profiles");
    const [a, b] = await Promise.all([readTauriStartupOptimizationConfig(), readTauriStartupOptimizationConfig()]);
    await readTauriStartupOptimizationConfig();
    expect(a).toBe(b);
    expect(commandCalls(shell).map((call) => call.args)).toEqual([{ input: { cacheKey: "tauri-runtime", kind: "startup_optimization_profile" } }]);
  });

  it("a failing lookup gives the default", async () => {
    shell = installFakeShell();
    shell.fail("read_widget_pref", "no table");
    const { readTauriStartupOptimizationConfig } = await import("@/startup/startup-profiles");
    expect((await readTauriStartupOptimizationConfig()).profile).toBe("windows");
  });

  it("holds the four profiles' numbers", async () => {
    const { STARTUP_PROFILES } = await import("@/startup/startup-profiles");
    expect(STARTUP_PROFILES.windows).toMatchObject({ displayRequestTimeoutMs: 650, settingsTimeoutMs: 1000, initialDisplayPageSize: 30, preloadWidgetSettingsDuringStartup: false });
    expect(STARTUP_PROFILES.aggressive).toMatchObject({ bubbleOpenStaggerMs: 180, retryAttempts: 1, openCommandTimeoutMs: 6000 });
    expect(STARTUP_PROFILES.balanced).toMatchObject({ summaryPrewarmTimeoutMs: 0, openCommandTimeoutMs: 10000, settingsTimeoutMs: 2500 });
    expect(Object.keys(STARTUP_PROFILES.fast)).toHaveLength(19);
  });

  it("caps a lookup only under the windows profile", async () => {
    vi.useFakeTimers();
    const { STARTUP_PROFILES, capLookup } = await import("@/startup/startup-profiles");
    const never = new Promise<string>(() => {});
    const capped = capLookup(STARTUP_PROFILES.windows, never, "settings lookup timed out").catch((error) => error.message);
    const uncapped = capLookup(STARTUP_PROFILES.fast, Promise.resolve("late"), "x");
    await vi.advanceTimersByTimeAsync(1000);
    expect(await capped).toBe("settings lookup timed out");
    expect(await uncapped).toBe("late");
    vi.useRealTimers();
  });
});

describe("the active project room", () => {
  async function load() {
    return import("@/startup/active-project-room");
  }

  it("setting the same room and label twice writes and announces it once; seeding does it each time", async () => {
    shell = installFakeShell();
    const room = await load();
    const announced = vi.fn();
    window.addEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    room.setActiveProjectRoomId(" room-1 ", "Launch");
    room.setActiveProjectRoomId("room-1", "Launch");
    room.setActiveProjectRoomId("room-1", "");
    expect(announced).toHaveBeenCalledTimes(1);
    room.seedActiveProjectRoomId("room-1", "Launch");
    room.seedActiveProjectRoomId("room-1", null);
    expect(announced).toHaveBeenCalledTimes(3);
    expect((announced.mock.calls[2][0] as CustomEvent).detail).toEqual({ roomId: "room-1", roomLabel: "Launch" });
    window.removeEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "store_active_project_room")).toHaveLength(3));
    expect(commandCalls(shell).filter((call) => call.name === "set_widget_room_context")).toHaveLength(3);
    expect(commandCalls(shell).find((call) => call.name === "store_active_project_room")!.args).toEqual({ input: { roomId: "room-1", roomLabel: "Launch" } });
  });

  it("sends the room to the service's widget context only with a session", async () => {
    const bodies: unknown[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        return new Response(JSON.stringify({ success: true, data: null }));
      }),
    );
    const room = await load();
    room.setActiveProjectRoomId("room-1", "A");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(bodies).toEqual([]);
    storeSession(sessionFor(1));
    room.setActiveProjectRoomId("room-2", "B");
    await waitUntil(() => expect(bodies).toEqual([{ selectedRoomId: "room-2" }]));
  });

  it("a new name for the same room is stored and announced, but not sent again to the widgets or the service", async () => {
    shell = installFakeShell();
    const bodies: unknown[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        return new Response(JSON.stringify({ success: true, data: null }));
      }),
    );
    storeSession(sessionFor(1));
    const room = await load();
    const announced = vi.fn();
    window.addEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    room.setActiveProjectRoomId("room-1", null);
    room.setActiveProjectRoomId("room-1", "Named later");
    window.removeEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    expect(announced.mock.calls.map((call) => (call[0] as CustomEvent).detail)).toEqual([
      { roomId: "room-1", roomLabel: null },
      { roomId: "room-1", roomLabel: "Named later" },
    ]);
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "store_active_project_room")).toHaveLength(2));
    await waitUntil(() => expect(bodies).toEqual([{ selectedRoomId: "room-1" }]));
    expect(commandCalls(shell).filter((call) => call.name === "set_widget_room_context")).toHaveLength(1);
    expect(shell.state().activeProjectRoom).toMatchObject({ roomId: "room-1", roomLabel: "Named later" });
  });

  it("a room the shell announces is taken as it is: stored and announced when new, sent neither to the widgets nor to the service", async () => {
    shell = installFakeShell();
    const sent = vi.fn(async () => new Response(JSON.stringify({ success: true, data: null })));
    vi.stubGlobal("fetch", sent);
    storeSession(sessionFor(1));
    const room = await load();
    const announced = vi.fn();
    window.addEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    // Chosen in a widget, then the shell's echo of it and of this page's own choice.
    room.syncActiveProjectRoomFromWidgetContext("room-9", "Nine");
    room.syncActiveProjectRoomFromWidgetContext("room-9", "Nine");
    room.setActiveProjectRoomId("room-1", "One");
    room.syncActiveProjectRoomFromWidgetContext("room-1", "One");
    room.syncActiveProjectRoomFromWidgetContext(" ", null);
    window.removeEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    expect(room.getActiveProjectRoomId()).toBe("room-1");
    expect(announced.mock.calls.map((call) => (call[0] as CustomEvent).detail)).toEqual([
      { roomId: "room-9", roomLabel: "Nine" },
      { roomId: "room-1", roomLabel: "One" },
    ]);
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "store_active_project_room")).toHaveLength(2));
    // Only this page's own choice goes to the widgets and the service.
    await waitUntil(() => expect(sent).toHaveBeenCalledTimes(1));
    expect(JSON.parse(String((sent.mock.calls[0] as unknown as [string, RequestInit])[1].body))).toEqual({ selectedRoomId: "room-1" });
    expect(commandCalls(shell).filter((call) => call.name === "set_widget_room_context").map((call) => call.args)).toEqual([{ input: { selectedRoomId: "room-1" } }]);
  });

  it("clearing empties the room everywhere and announces a null room", async () => {
    shell = installFakeShell();
    const room = await load();
    room.setActiveProjectRoomId("room-1", "A");
    const announced = vi.fn();
    window.addEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    room.clearActiveProjectRoomId();
    window.removeEventListener(room.ACTIVE_PROJECT_ROOM_CHANGE_EVENT, announced);
    expect((announced.mock.calls[0][0] as CustomEvent).detail).toEqual({ roomId: null });
    expect(room.getActiveProjectRoomId()).toBeNull();
    await waitUntil(() => expect(commandCalls(shell!).map((call) => call.name)).toContain("clear_active_project_room"));
    await waitUntil(() => expect(commandCalls(shell!).at(-1)).toMatchObject({ name: "set_widget_room_context", args: { input: { selectedRoomId: null } } }));
    expect(shell.state().activeProjectRoom).toBeNull();
  });

  it("restores the shell's room, trimming its label", async () => {
    shell = installFakeShell({ replies: { read_active_project_room: { roomId: "room-5", roomLabel: "  ", savedAt: "2026-12-16T00:00:00.000+00:00" } } });
    const room = await load();
    await expect(room.restoreActiveProjectRoomFromTauri()).resolves.toEqual({ roomId: "room-5", roomLabel: null, savedAt: "2026-12-16T00:00:00.000+00:00" });
    expect(room.getActiveProjectRoomId()).toBe("room-5");
  });

  it("a room chosen while the shell's store is read stays the room", async () => {
    shell = installFakeShell({ replies: { read_active_project_room: { roomId: "room-5", roomLabel: "Stored" } } });
    const room = await load();
    const restoring = room.restoreActiveProjectRoomFromTauri();
    room.setActiveProjectRoomId("room-1", "Chosen");
    await expect(restoring).resolves.toEqual({ roomId: "room-1", roomLabel: "Chosen" });
    expect(room.getActiveProjectRoomId()).toBe("room-1");
  });

  it("reports a failing mirror instead of throwing", async () => {
    shell = installFakeShell();
    shell.fail("store_active_project_room", "disk full");
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const room = await load();
    const reported = vi.fn();
    window.addEventListener(room.ACTIVE_PROJECT_ROOM_SYNC_ERROR_EVENT, reported);
    room.setActiveProjectRoomId("room-1", "A");
    await waitUntil(() => expect(reported).toHaveBeenCalled());
    window.removeEventListener(room.ACTIVE_PROJECT_ROOM_SYNC_ERROR_EVENT, reported);
    expect((reported.mock.calls[0][0] as CustomEvent).detail).toEqual({ message: "disk full", target: "local-cache" });
    expect(warn.mock.calls[0][0]).toBe("[Teroa] Active project room sync failed: local-cache");
  });
});

describe("the room-list caches", () => {
  it.each([
    ["fresh, with items", { items: [{ id: "r1", name: "One" }, { id: 2, name: "bad" }], savedAt: Date.now() - 60_000 }, [{ id: "r1", name: "One" }]],
    ["fresh, under rooms", { rooms: [{ id: "r2", name: "Two" }], savedAt: Date.now() }, [{ id: "r2", name: "Two" }]],
    ["saved 31 minutes ago", { items: [{ id: "r1", name: "One" }], savedAt: Date.now() - 31 * 60_000 }, null],
    ["without a numeric savedAt", { items: [], savedAt: "yesterday" }, null],
  ])("a project-room cache %s", async (_name, value, want) => {
    shell = installFakeShell({ replies: { read_widget_pref: prefRow(value) } });
    onWindows();
    const { readWindowsProjectRoomsCache } = await import("@/startup/room-list-caches");
    expect(await readWindowsProjectRoomsCache()).toEqual(want);
  });

  it("keeps only chat rooms of a known type, and is not read outside a Windows shell", async () => {
    shell = installFakeShell({ replies: { read_widget_pref: prefRow({ items: [{ id: "c1", chatType: "GROUP" }, { id: "c2", chatType: "CHANNEL" }], savedAt: Date.now() }) } });
    const { readWindowsChatRoomsCache } = await import("@/startup/room-list-caches");
    expect(await readWindowsChatRoomsCache()).toBeNull();
    onWindows();
    expect(await readWindowsChatRoomsCache()).toEqual([{ id: "c1", chatType: "GROUP" }]);
  });
});
