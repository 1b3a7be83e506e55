import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/preact";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { DesktopWidgetPage } from "@/widget/page";
import { isWidgetWindowDragLocked } from "@/shell/bridge/window";
import { loadFramework } from "@/shell/bridge/load-framework";
import { AUTH_SESSION_CHANGE_EVENT, AUTH_SESSION_KEY } from "@/widget/session";
import { WidgetServiceError, type WidgetServiceRequest } from "@/widget/service";
import { sessionFor } from "../service-fixture";

const signedInRequest: WidgetServiceRequest = async (_method, path) => {
  if (path === "/api/me") return { id: "me", teroaId: "me-handle" };
  if (path === "/api/tasks") return { items: [{ id: "t1", title: "Fresh task", status: "TODO" }], hasNext: false };
  return null;
};

const found = (shell: FakeShell, name: string) => commandCalls(shell).filter((call) => call.name === name);

let shell: FakeShell | null = null;
// The texts these tests look for are Korean: the language chosen in the app.
const chooseKorean = () => window.localStorage.setItem("teroa-locale", "ko");

beforeEach(async () => {
  await loadFramework();
  chooseKorean();
});
afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
  window.localStorage.clear();
});

function signIn() {
  window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token" })));
  chooseKorean();
}

describe("the widget page frame", () => {
  it("outside the shell shows the preview at once and sends nothing", async () => {
    const request = vi.fn(signedInRequest);
    render(<DesktopWidgetPage search="?bubble=memo" request={request} />);
    expect(await screen.findByText("메모", { selector: "h2" })).toBeTruthy();
    expect(document.body.getAttribute("data-teroa-surface")).toBe("desktop-widget");
    expect(request).not.toHaveBeenCalled();
  });

  it("sends app_ready when mounted and again once signed in, syncs the window's mode and shows the data", async () => {
    shell = installFakeShell({
      label: "teroa-widget-todo",
      replies: {
        get_widget_window_state: { activeBubble: "todo", mode: "DEFAULT", alwaysOnTop: true, windowVisible: true, position: { x: 5, y: 6 } },
        set_widget_window_mode: { activeBubble: "todo", mode: "GHOST", alwaysOnTop: false, windowVisible: true, position: { x: 5, y: 6 } },
      },
    });
    signIn();
    const request = vi.fn(signedInRequest);
    render(<DesktopWidgetPage search="?bubble=todo&mode=GHOST&windowId=todo&qaAllWidgets=1" request={request} />);
    await waitFor(() => expect(found(shell!, "app_ready")).toHaveLength(2));
    expect(found(shell, "app_ready").map((call) => call.args.input)).toEqual([
      { surfaceReadyOnly: true },
      { qaAllWidgets: true, selectedRoomId: null },
    ]);
    await waitFor(() => expect(found(shell!, "set_widget_window_mode")).toHaveLength(1));
    expect(found(shell, "set_widget_window_mode")[0].args.input).toEqual({
      bubbleType: "todo",
      clearSelectedRoomId: true,
      mode: "GHOST",
      selectedRoomId: null,
      windowId: "todo",
    });
    await waitFor(() => expect(request).toHaveBeenCalledWith("PATCH", "/api/widget/settings", expect.anything()));
    expect(await screen.findByText("Fresh task", { selector: ".teroa-widget-row-label" })).toBeTruthy();
    // The shell answered alwaysOnTop false: the bubble may be dragged.
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(false));
  });

  it("brought back after its web process ended, takes the mode and room the shell holds, not its address's", async () => {
    const cases = [
      { name: "a recovered page", recovered: true, modeSent: [], shownMode: "ghost", room: "room-now" },
      { name: "a page at its start", recovered: false, modeSent: ["DEFAULT"], shownMode: "default", room: "room-then" },
    ];
    for (const c of cases) {
      shell = installFakeShell({
        label: "teroa-widget-todo",
        recovered: c.recovered,
        replies: {
          get_widget_window_state: { activeBubble: "todo", mode: "GHOST", alwaysOnTop: false, windowVisible: true, selectedRoomId: "room-now" },
          set_widget_window_mode: { activeBubble: "todo", mode: "DEFAULT", alwaysOnTop: false, windowVisible: true, selectedRoomId: "room-now" },
        },
      });
      signIn();
      const request = vi.fn(signedInRequest);
      const { container } = render(<DesktopWidgetPage search="?bubble=todo&mode=DEFAULT&windowId=todo&roomId=room-then" request={request} />);
      await waitFor(() => expect(container.querySelector(`.teroa-bubble-${c.shownMode}`), c.name).toBeTruthy());
      await waitFor(() => expect(request.mock.calls.some(([, path]) => String(path).includes(c.room)), c.name).toBe(true));
      await new Promise((done) => setTimeout(done, 50));
      expect(found(shell, "set_widget_window_mode").map((call) => call.args.input.mode), c.name).toEqual(c.modeSent);
      expect(container.querySelector(`.teroa-bubble-${c.shownMode}`), c.name).toBeTruthy();
      cleanup();
      shell.uninstall();
      window.localStorage.clear();
    }
    shell = null;
  });

  it("follows its own window-state events and ignores another bubble's", async () => {
    shell = installFakeShell({
      label: "teroa-widget-memo",
      replies: { get_widget_window_state: { activeBubble: "memo", mode: "DEFAULT", alwaysOnTop: false, windowVisible: true } },
    });
    signIn();
    render(<DesktopWidgetPage search="?bubble=memo&windowId=memo" request={signedInRequest} />);
    await waitFor(() => expect(shell!.listenerCount("teroa-widget-window-state-changed")).toBe(1));
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(false));
    shell.emitFromShell("teroa-widget-window-state-changed", { activeBubble: "todo", alwaysOnTop: true });
    shell.emitFromShell("teroa-widget-window-state-changed", { activeBubble: "memo", alwaysOnTop: false, mode: "MINIMIZED" });
    // The later event would have undone a lock taken from the first.
    await new Promise((done) => setTimeout(done, 20));
    expect(isWidgetWindowDragLocked()).toBe(false);
    shell.emitFromShell("teroa-widget-window-state-changed", { activeBubble: "memo", alwaysOnTop: true });
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(true));
  });

  it("asks the shell to close its window when no session is found", async () => {
    shell = installFakeShell({ label: "teroa-widget-alert" });
    render(<DesktopWidgetPage search="?bubble=alert&windowId=alert-1" request={signedInRequest} findSession={async () => null} />);
    await waitFor(() => expect(found(shell!, "close_widget_window")).toHaveLength(1));
    expect(found(shell, "close_widget_window")[0].args.input).toEqual({ bubbleType: "alert", windowId: "alert-1" });
    expect(found(shell, "app_ready")).toHaveLength(1);
  });

  it("checks again when the session changes and closes once the service refuses it", async () => {
    shell = installFakeShell({ label: "teroa-widget-bar" });
    signIn();
    let refused = false;
    const request: WidgetServiceRequest = async (method, path) => {
      if (path === "/api/me" && refused) throw new WidgetServiceError("expired", 401);
      return signedInRequest(method, path);
    };
    render(<DesktopWidgetPage search="?bubble=bar" request={request} />);
    await waitFor(() => expect(found(shell!, "app_ready")).toHaveLength(2));
    refused = true;
    window.localStorage.removeItem(AUTH_SESSION_KEY);
    window.dispatchEvent(new Event(AUTH_SESSION_CHANGE_EVENT));
    await waitFor(() => expect(found(shell!, "close_widget_window")).toHaveLength(1), { timeout: 5000 });
    expect(found(shell, "close_widget_window")[0].args.input).toEqual({ bubbleType: "bar", windowId: null });
  });

  it("checks again when another window removes the session, and closes", async () => {
    shell = installFakeShell({ label: "teroa-widget-memo" });
    signIn();
    render(<DesktopWidgetPage search="?bubble=memo&windowId=memo" request={signedInRequest} />);
    await waitFor(() => expect(found(shell!, "app_ready")).toHaveLength(2));
    expect(found(shell, "close_widget_window")).toHaveLength(0);
    window.localStorage.removeItem(AUTH_SESSION_KEY);
    window.dispatchEvent(new StorageEvent("storage", { key: AUTH_SESSION_KEY, oldValue: "{}", newValue: null }));
    await waitFor(() => expect(found(shell!, "close_widget_window")).toHaveLength(1), { timeout: 5000 });
  });

  it.each([
    ["a record without a token type", (() => { const { tokenType: _drop, ...rest } = sessionFor(1); return rest; })()],
    ["a development session", sessionFor(1, { refreshToken: "dev-refresh-token:local" })],
  ])("counts %s as no session: no request goes out and the window closes", async (_name, record) => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(record));
    const request = vi.fn(signedInRequest);
    render(<DesktopWidgetPage search="?bubble=todo&windowId=todo" request={request} />);
    await waitFor(() => expect(found(shell!, "close_widget_window")).toHaveLength(1), { timeout: 10_000 });
    expect(request).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(AUTH_SESSION_KEY)).toBeNull();
  });

  it("closes as soon as another window removes the session, without the start's further looks", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    signIn();
    render(<DesktopWidgetPage search="?bubble=todo&windowId=todo" request={signedInRequest} />);
    await waitFor(() => expect(found(shell!, "app_ready")).toHaveLength(2));
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      window.localStorage.removeItem(AUTH_SESSION_KEY);
      window.dispatchEvent(new StorageEvent("storage", { key: AUTH_SESSION_KEY, oldValue: "{}", newValue: null }));
      // Less than one pause between the start's looks.
      await vi.advanceTimersByTimeAsync(100);
      expect(found(shell, "close_widget_window")).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("starts its data load only once the stored start-up profile has been read", async () => {
    // The stored profile answers only once the window is signed in, when a load that did not wait
    // for it would already have begun under the default profile (first pages of 30, time limits).
    let signedInReady!: () => void;
    const ready = new Promise<void>((done) => (signedInReady = done));
    shell = installFakeShell({
      label: "teroa-widget-memo",
      replies: {
        read_widget_pref: (args: any) =>
          args.input.kind === "startup_optimization_profile" ? ready.then(() => ({ valueJson: JSON.stringify({ profile: "balanced" }) })) : null,
        app_ready: (args: any) => {
          if (!args.input.surfaceReadyOnly) signedInReady();
          return null;
        },
      },
    });
    signIn();
    const request = vi.fn<WidgetServiceRequest>(async (method, path) => {
      if (path === "/api/memos") return { items: [{ id: "m1", body: "Fresh memo", status: "ACTIVE" }], hasNext: false };
      return signedInRequest(method, path);
    });
    render(<DesktopWidgetPage search="?bubble=memo&windowId=memo" request={request} />);
    expect(await screen.findByText("Fresh memo", { selector: ".teroa-memo-text" })).toBeTruthy();
    // Every memo read is the balanced profile's: all pages of 100.
    const sizes = request.mock.calls.filter(([, path]) => path === "/api/memos").map(([, , options]) => options?.query?.size);
    expect(sizes.length).toBeGreaterThan(0);
    expect(new Set(sizes)).toEqual(new Set([100]));
  });

  it("times the bar's full display by the stored profile, also when that profile answers late", async () => {
    // The stored profile defers the full display by 1200 ms and answers 300 ms after sign-in, past
    // the default profile's 120 ms: a full display timed by the default would read the notices at once.
    let profileAnsweredAt = 0;
    shell = installFakeShell({
      label: "teroa-widget-bar",
      replies: {
        read_widget_pref: (args: any) =>
          args.input.kind === "startup_optimization_profile"
            ? new Promise((done) =>
                setTimeout(() => {
                  profileAnsweredAt = Date.now();
                  done({ valueJson: JSON.stringify({ profile: "aggressive" }) });
                }, 300),
              )
            : null,
      },
    });
    signIn();
    const scans: number[] = [];
    const request = vi.fn<WidgetServiceRequest>(async (method, path) => {
      if (path === "/api/notifications") scans.push(Date.now());
      return signedInRequest(method, path);
    });
    render(<DesktopWidgetPage search="?bubble=bar" request={request} />);
    await waitFor(() => expect(scans.length).toBeGreaterThan(0), { timeout: 10_000 });
    expect(profileAnsweredAt).toBeGreaterThan(0);
    // Timers never fire early; a little room for the clock's rounding.
    expect(scans[0] - profileAnsweredAt).toBeGreaterThanOrEqual(1150);
    // The first display came before it, from the summary alone.
    const paths = request.mock.calls.map(([, path]) => path);
    expect(paths.indexOf("/api/project-rooms")).toBeGreaterThanOrEqual(0);
    expect(paths.indexOf("/api/project-rooms")).toBeLessThan(paths.indexOf("/api/notifications"));
  });

  it("sends a failed app_ready again on the next render", async () => {
    shell = installFakeShell({ label: "teroa-widget-bar" });
    shell.fail("app_ready", "not yet");
    signIn();
    render(<DesktopWidgetPage search="?bubble=bar" request={signedInRequest} />);
    await waitFor(() => expect(found(shell!, "app_ready").length).toBeGreaterThanOrEqual(2));
    shell.clearFault("app_ready");
    await waitFor(() =>
      expect(found(shell!, "app_ready").filter((call) => call.args.input.qaAllWidgets === false).length).toBeGreaterThanOrEqual(2),
    );
  });
});
