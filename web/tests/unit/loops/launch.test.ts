import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { sessionFor, storeSession } from "../service-fixture";
import { authMock, familiesMock, resetService, service, settingsMock } from "./service-mock";
import { warmUpShellBridge } from "./warm-up";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());
vi.mock("@/service/auth-api", () => authMock());

let launch: typeof import("@/launch/authenticated-surfaces");
let shell: FakeShell;

const names = () => commandCalls(shell).map((call) => call.name);
const callsOf = (name: string) => commandCalls(shell).filter((call) => call.name === name).map((call) => call.args?.input);
const opened = () => [
  ...callsOf("open_widget_window").map((input) => input.windowId),
  ...callsOf("open_widget_windows").flatMap((input) => input.windows.map((entry: { windowId: string }) => entry.windowId)),
];

function chooseLayout(mode: string) {
  window.localStorage.setItem("teroa.onboarding.v1", JSON.stringify({ userId: "user-1", completedAt: "2026-12-01T00:00:00.000Z", desktopWidgetStartup: { mode, updatedAt: "x" } }));
}

function useProfile(profile: string) {
  shell.setReply("read_widget_pref", (args: any, state: any) => {
    if (args.input.kind === "startup_optimization_profile") return { valueJson: JSON.stringify({ profile }) };
    const key = `${args.input.cacheKey}::${args.input.kind}`;
    return key in state.prefs ? { valueJson: state.prefs[key] } : null;
  });
}

beforeEach(async () => {
  vi.resetModules();
  resetService();
  shell = installFakeShell({ label: "main" });
  storeSession(sessionFor(1, { clientType: "TAURI" }));
  launch = await import("@/launch/authenticated-surfaces");
  await warmUpShellBridge(shell);
  vi.useFakeTimers();
});

afterEach(async () => {
  vi.useRealTimers();
  await launch.stopTauriAuthenticatedSurfaces();
  shell.uninstall();
});

describe("the launch", () => {
  it("without a stored session rejects and leaves the flag off", async () => {
    window.localStorage.removeItem("teroa-auth-session");
    await expect(launch.launchTauriAuthenticatedSurfaces()).rejects.toThrow("Tauri authenticated surfaces require a stored auth session");
    expect(shell.state().authenticatedSurfaces).toBe(false);
    expect(opened()).toEqual([]);
  });

  it("the board layout opens bar, menu and four bubbles, arranges them and records four openings", async () => {
    chooseLayout("board");
    await launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1", sessionAlreadyValidated: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(opened()).toEqual(["bar", "menu", "todo", "agent", "timer", "schedule"]);
    expect(callsOf("open_widget_window")[0]).toEqual({ bubbleType: "bar", mode: "DEFAULT", windowId: "bar", selectedRoomId: "room-1", clearSelectedRoomId: false });
    expect(callsOf("arrange_widget_windows")).toEqual([{ layout: "board" }]);
    expect(callsOf("seed_widget_bar_items")).toEqual([{ selectedRoomId: "room-1" }]);
    const events = shell.state().usageEvents;
    expect(events.map((event: any) => [event.bubbleType, event.eventType])).toEqual([
      ["todo", "open:auto-login"],
      ["agent", "open:auto-login"],
      ["timer", "open:auto-login"],
      ["schedule", "open:auto-login"],
    ]);
    expect(shell.state().authenticatedSurfaces).toBe(true);
    expect(service.getMe).not.toHaveBeenCalled();
    // The three loops run.
    expect(names()).toEqual(expect.arrayContaining(["stage_local_file_events_for_sync"]));
  });

  it("with no layout chosen opens only bar and menu, with the room cleared when there is none", async () => {
    await launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: null });
    expect(opened()).toEqual(["bar", "menu"]);
    expect(callsOf("open_widget_window")[0]).toMatchObject({ selectedRoomId: null, clearSelectedRoomId: true });
    expect(service.getMe).toHaveBeenCalled();
    expect(callsOf("arrange_widget_windows")).toEqual([]);
  });

  it("a second launch for the same room joins the running one", async () => {
    shell.delay("open_widget_window", 100);
    const first = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    const second = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    expect(second).toBe(first);
    const third = launch.launchTauriAuthenticatedSurfaces();
    expect(third).toBe(first);
    await vi.advanceTimersByTimeAsync(1000);
    await first;
    expect(opened()).toEqual(["bar", "menu"]);
  });

  it("a launch for another room makes the first close everything at its next step, then opens with the new room", async () => {
    shell.delay("open_widget_window", 100);
    const first = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    await vi.advanceTimersByTimeAsync(50);
    const second = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-2" });
    await vi.advanceTimersByTimeAsync(2000);
    await Promise.all([first, second]);
    const barRooms = callsOf("open_widget_window").map((input) => input.selectedRoomId);
    expect(barRooms).toEqual(["room-1", "room-2"]);
    const sequence = names().filter((name) => ["open_widget_window", "open_widget_windows", "close_all_widget_windows"].includes(name));
    expect(sequence).toEqual(["open_widget_window", "close_all_widget_windows", "open_widget_window", "open_widget_windows"]);
    expect(callsOf("open_widget_windows")[0].windows[0]).toMatchObject({ windowId: "menu", selectedRoomId: "room-2" });
    expect(shell.state().authenticatedSurfaces).toBe(true);
  });

  it("an open command that hangs is given up after 8 s and tried twice more, 500 ms apart", async () => {
    shell.delay("open_widget_window", 1_000_000);
    const launched = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    const failure = launched.catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(8_000 * 3 + 500 * 2);
    expect(await failure).toBe("Tauri widget open timed out");
    const times = commandCalls(shell).filter((call) => call.name === "open_widget_window").map((call) => call.at);
    expect(times.map((at) => at - times[0])).toEqual([0, 8_500, 17_000]);
    expect(shell.state().authenticatedSurfaces).toBe(false);
    expect(names()).toContain("close_all_widget_windows");
  });

  it("under the cooldown a failed launch holds back the same user and room for 15 s, not another room", async () => {
    shell.fail("open_widget_windows", "menu refused");
    const cooled = { retryPolicy: "cooldown" as const, sessionAlreadyValidated: true };
    const failure = launch.launchTauriAuthenticatedSurfaces({ ...cooled, selectedRoomId: "room-1" }).catch((error) => error);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(await failure).toBe("menu refused");
    const attemptsAfterFailure = callsOf("open_widget_window").length;

    await vi.advanceTimersByTimeAsync(8_000);
    await launch.launchTauriAuthenticatedSurfaces({ ...cooled, selectedRoomId: "room-1" });
    expect(callsOf("open_widget_window")).toHaveLength(attemptsAfterFailure);

    const other = launch.launchTauriAuthenticatedSurfaces({ ...cooled, selectedRoomId: "room-2" }).catch(() => {});
    await vi.advanceTimersByTimeAsync(2_000);
    await other;
    expect(callsOf("open_widget_window").map((input) => input.selectedRoomId).at(-1)).toBe("room-2");

    shell.clearFault("open_widget_windows");
    await vi.advanceTimersByTimeAsync(6_000);
    await launch.launchTauriAuthenticatedSurfaces({ ...cooled, selectedRoomId: "room-1" });
    expect(callsOf("open_widget_window").map((input) => input.selectedRoomId).at(-1)).toBe("room-1");
    expect(shell.state().authenticatedSurfaces).toBe(true);
  });

  it("under the windows profile a visible bar and menu with no bubble showing are reused: the flag goes on and nothing opens", async () => {
    useProfile("windows");
    shell.setReply("get_authenticated_surfaces_enabled", true);
    shell.setReply("get_widget_window_state", (args: any) => ({ windowVisible: ["bar", "menu"].includes(args.input.windowId), mode: "DEFAULT" }));
    await launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    expect(opened()).toEqual([]);
    expect(names()).not.toContain("close_all_widget_windows");
    expect(callsOf("set_authenticated_surfaces_enabled")).toEqual([{ enabled: true }]);
    expect(callsOf("get_widget_window_state").map((input) => input.windowId)).toEqual(["bar", "menu", "todo", "agent", "chat", "timer", "memo", "schedule", "alert"]);
  });

  it("a bubble showing fails the reuse: everything is closed and opened again", async () => {
    shell.setReply("get_authenticated_surfaces_enabled", true);
    shell.setReply("get_widget_window_state", (args: any) => ({ windowVisible: ["bar", "menu", "todo"].includes(args.input.windowId), mode: "DEFAULT" }));
    await launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    expect(names().indexOf("close_all_widget_windows")).toBeLessThan(names().indexOf("open_widget_window"));
    expect(opened()).toEqual(["bar", "menu"]);
  });

  it("chooses the service's widget room when the caller names none", async () => {
    service.getContext.mockResolvedValue({ selectedRoomId: "room-7" });
    await launch.launchTauriAuthenticatedSurfaces({ sessionAlreadyValidated: true });
    expect(callsOf("open_widget_window")[0]).toMatchObject({ selectedRoomId: "room-7", clearSelectedRoomId: false });
    expect(callsOf("store_active_project_room")).toContainEqual({ roomId: "room-7", roomLabel: null });
  });

  it("falls back to the service's first room", async () => {
    service.listRooms.mockResolvedValue({ items: [{ id: "room-3", name: "Third" }], hasNext: false });
    await launch.launchTauriAuthenticatedSurfaces({ sessionAlreadyValidated: true });
    expect(callsOf("open_widget_window")[0]).toMatchObject({ selectedRoomId: "room-3" });
    // Once: seeding the room sends it, the launch does not send it again.
    expect(service.updateContext.mock.calls).toEqual([["room-3"]]);
  });
});

describe("the launch's room beside the frame's", () => {
  // The frame lists the rooms and reads the widget context at the same time as the launch, and
  // chooses from them too: whichever chooses first, the room is chosen and sent once.
  it.each([
    ["the first listed room", { selectedRoomId: null }, "room-1"],
    ["the widget context's room", { selectedRoomId: "room-7" }, "room-7"],
  ])("%s, chosen by the frame while the launch looked, is the launch's room and is sent once", async (_name, context, chosen) => {
    const room = await import("@/startup/active-project-room");
    let answerRooms: (value: unknown) => void = () => {};
    service.listRooms.mockReturnValue(new Promise((done) => (answerRooms = done)));
    let answerContext: (value: unknown) => void = () => {};
    service.getContext.mockReturnValue(new Promise((done) => (answerContext = done)));
    const launching = launch.launchTauriAuthenticatedSurfaces({ sessionAlreadyValidated: true });
    await vi.waitFor(() => expect(service.getContext).toHaveBeenCalled());
    answerContext(context);
    if (!context.selectedRoomId) await vi.waitFor(() => expect(service.listRooms).toHaveBeenCalled());
    // The frame has both answers first and chooses.
    room.seedActiveProjectRoomId(chosen, "Chosen by the frame");
    answerRooms({ items: [{ id: "room-3", name: "Third" }, { id: "room-1", name: "First" }], hasNext: false });
    await launching;
    expect(callsOf("open_widget_window")[0]).toMatchObject({ selectedRoomId: chosen });
    expect(room.getActiveProjectRoomId()).toBe(chosen);
    await vi.waitFor(() => expect(service.updateContext).toHaveBeenCalled());
    expect(service.updateContext.mock.calls).toEqual([[chosen]]);
    expect(callsOf("set_widget_room_context")).toEqual([{ selectedRoomId: chosen }]);
  });
});

describe("a page the shell brought back after its web process ended", () => {
  // The shell kept the board: bar, menu and four bubbles showing, one of them parked.
  const kept = (args: any) => ({
    windowVisible: ["bar", "menu", "todo", "agent", "timer", "schedule"].includes(args.input.windowId),
    mode: args.input.windowId === "agent" ? "GHOST" : "DEFAULT",
  });

  async function recoveredPage(flagOn: boolean) {
    shell.uninstall();
    shell = installFakeShell({ label: "main", recovered: true });
    storeSession(sessionFor(1, { clientType: "TAURI" }));
    chooseLayout("board");
    useProfile("windows");
    shell.setReply("get_authenticated_surfaces_enabled", flagOn);
    shell.setReply("get_widget_window_state", kept);
    await warmUpShellBridge(shell);
  }

  it("takes up the windows it finds instead of closing them, and runs the loops", async () => {
    await recoveredPage(true);
    await launch.launchTauriAuthenticatedSurfaces({ retryPolicy: "cooldown", sessionAlreadyValidated: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(names()).not.toContain("close_all_widget_windows");
    expect(opened()).toEqual([]);
    expect(callsOf("arrange_widget_windows")).toEqual([]);
    expect(shell.state().usageEvents).toEqual([]);
    expect(callsOf("set_authenticated_surfaces_enabled")).toEqual([{ enabled: true }]);
    expect(names()).toEqual(expect.arrayContaining(["stage_local_file_events_for_sync"]));
  });

  it("launches as at a start when the shell has no widget windows for it", async () => {
    const cases = [
      { name: "the flag is off", flagOn: false, bar: true },
      { name: "the bar is not open", flagOn: true, bar: false },
    ];
    for (const c of cases) {
      await recoveredPage(c.flagOn);
      if (!c.bar) shell.setReply("get_widget_window_state", (args: any) => ({ ...kept(args), windowVisible: args.input.windowId === "todo" }));
      await launch.launchTauriAuthenticatedSurfaces({ retryPolicy: "cooldown", sessionAlreadyValidated: true });
      await vi.advanceTimersByTimeAsync(0);
      expect(opened(), c.name).toEqual(["bar", "menu", "todo", "agent", "timer", "schedule"]);
      await launch.stopTauriAuthenticatedSurfaces();
      vi.resetModules();
      launch = await import("@/launch/authenticated-surfaces");
    }
  });

  it("only its first launch is a recovery: a later one, for another user, lays the windows out afresh", async () => {
    await recoveredPage(true);
    await launch.launchTauriAuthenticatedSurfaces({ retryPolicy: "cooldown", sessionAlreadyValidated: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(opened()).toEqual([]);
    storeSession(sessionFor(2, { clientType: "TAURI" }));
    await launch.stopTauriAuthenticatedSurfaces();
    shell.setReply("get_authenticated_surfaces_enabled", true);
    await launch.launchTauriAuthenticatedSurfaces({ retryPolicy: "cooldown", sessionAlreadyValidated: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(names()).toContain("close_all_widget_windows");
    expect(opened()).toEqual(["bar", "menu", "todo", "agent", "timer", "schedule"]);
  });
});

describe("the stop", () => {
  it("during a launch closes the windows and leaves the flag off, also when the launch goes on afterwards", async () => {
    chooseLayout("board");
    shell.delay("open_widget_window", 200);
    const launched = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    await vi.advanceTimersByTimeAsync(100);
    const stopped = launch.stopTauriAuthenticatedSurfaces();
    await vi.advanceTimersByTimeAsync(5_000);
    await Promise.all([launched, stopped]);
    expect(shell.state().authenticatedSurfaces).toBe(false);
    expect(callsOf("open_widget_windows")).toEqual([]);
    expect(names().lastIndexOf("close_all_widget_windows")).toBeGreaterThan(names().lastIndexOf("open_widget_window"));
    expect(callsOf("clear_active_project_room")).not.toHaveLength(0);
  });

  it("a new launch right after a stop waits for the old one to give up, so its windows stay open", async () => {
    shell.delay("open_widget_window", 200);
    const old = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    await vi.advanceTimersByTimeAsync(100);
    const stopped = launch.stopTauriAuthenticatedSurfaces();
    const fresh = launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-2" });
    await vi.advanceTimersByTimeAsync(5_000);
    await Promise.all([old, stopped, fresh]);
    expect(shell.state().authenticatedSurfaces).toBe(true);
    const sequence = names().filter((name) => ["open_widget_windows", "close_all_widget_windows"].includes(name));
    expect(sequence.at(-1)).toBe("open_widget_windows");
  });

  it("a final flush that fails still closes every widget and switches the flag off", async () => {
    await launch.launchTauriAuthenticatedSurfaces({ selectedRoomId: "room-1" });
    await vi.advanceTimersByTimeAsync(0);
    shell.fail("set_activity_context_consent", "consent mirror down");
    shell.fail("unwatch_all_managed_folders", "watchers gone");
    shell.fail("rollup_widget_usage", "db lock failed");
    service.getPrivacyConsents.mockRejectedValue(new Error("service down"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    shell.calls.length = 0;
    await launch.stopTauriAuthenticatedSurfaces();
    warn.mockRestore();
    expect(names().slice(-3)).toEqual(["set_widget_room_context", "set_authenticated_surfaces_enabled", "close_all_widget_windows"]);
    expect(shell.state().authenticatedSurfaces).toBe(false);
  });
});
