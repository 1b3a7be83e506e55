// The timer bubble's window controls in the real page against the fake shell: the same header,
// cards and rollbacks as every other bubble, around the timer's own panel and ghost form.
import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { commandCalls, installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { DesktopWidgetPage } from "@/widget/page";
import { AUTH_SESSION_KEY } from "@/widget/session";
import { inProcessService } from "./service-in-process";
import { sessionFor } from "../service-fixture";

let shell: FakeShell | null = null;
fakeShellPerTest({ framework: true, after: () => (shell = null) });

const state = (change: Record<string, unknown> = {}) => ({ activeBubble: "timer", mode: "DEFAULT", alwaysOnTop: true, windowVisible: true, ...change });
const calls = (name: string) => commandCalls(shell!).filter((call) => call.name === name);
const root = () => document.querySelector("[data-teroa-desktop-widget]") as HTMLElement | null;
const control = (name: string) => document.querySelector(`.teroa-bubble-header [data-control="${name}"]`) as HTMLButtonElement;

// The shell holds the window unpinned, so that the page's adoption of its state shows.
function openTimer(replies: Record<string, unknown> = {}, locale = "en") {
  const service = inProcessService();
  shell = installFakeShell({ label: "teroa-widget-timer", replies: { get_widget_window_state: state({ alwaysOnTop: false }), ...replies } });
  window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token" })));
  window.localStorage.setItem("teroa-locale", locale);
  const request = async (method: string, path: string, options?: any) => (path === "/api/me" ? { id: "user-1" } : service.request(method, path, options));
  render(<DesktopWidgetPage search="?bubble=timer&windowId=timer" request={request} />);
  return service;
}

describe("the timer bubble's header", () => {
  it("carries the bubble controls around the timer panel: pin, ghost, minimize and the parked card, close and the hidden card", async () => {
    openTimer({
      set_widget_always_on_top: (args: any) => state({ alwaysOnTop: args.input.enabled }),
      set_widget_window_mode: (args: any) => state({ mode: args.input.mode, windowVisible: args.input.mode !== "MINIMIZED" }),
      close_widget_window: () => state({ windowVisible: false }),
      open_widget_window: () => state(),
    });
    await waitUntil(() => expect(screen.getByTestId("work-timer-button")).toBeTruthy());
    const header = document.querySelector(".teroa-bubble-header")!;
    expect(header.querySelector("h2")?.textContent).toBe("Timer");
    expect(header.querySelector(".teroa-bubble-room")?.textContent).toBe("Personal");
    expect(screen.getByRole("group", { name: "Bubble controls" })).toBeTruthy();
    expect(root()?.querySelector(".teroa-bubble-shell")?.getAttribute("data-teroa-interactive")).toBe("true");

    await waitUntil(() => expect(control("pin").getAttribute("aria-pressed")).toBe("false"));
    fireEvent.click(control("pin"));
    await waitUntil(() => expect(calls("set_widget_always_on_top").map((call) => call.args.input)).toEqual([{ bubbleType: "timer", enabled: true, windowId: "timer" }]));
    await waitUntil(() => expect(control("pin").getAttribute("aria-pressed")).toBe("true"));

    // Ghost: only the header catches the pointer, and the body is the timer's ghost form.
    fireEvent.click(control("ghost"));
    await waitUntil(() => expect(screen.getByTestId("ghost-value").textContent).toBe("00:00"));
    expect(root()?.getAttribute("data-mode")).toBe("GHOST");
    expect(root()?.querySelector(".teroa-bubble-shell")?.hasAttribute("data-teroa-interactive")).toBe(false);
    expect(document.querySelector(".teroa-bubble-header")?.getAttribute("data-teroa-interactive")).toBe("true");
    expect(calls("set_widget_window_mode").at(-1)?.args.input).toEqual({ bubbleType: "timer", clearSelectedRoomId: true, mode: "GHOST", selectedRoomId: null, windowId: "timer" });
    fireEvent.click(control("ghost"));
    await waitUntil(() => expect(screen.getByTestId("work-timer-button")).toBeTruthy());

    // Parked: the card with the timer's labels; a click brings the panel back.
    fireEvent.click(control("minimize"));
    const card = await waitUntil(() => document.querySelector(".teroa-bubble-card") as HTMLButtonElement);
    expect(card.textContent).toContain("Timer 00:00");
    fireEvent.click(card);
    await waitUntil(() => expect(screen.getByTestId("work-timer-button")).toBeTruthy());
    expect(calls("set_widget_window_mode").map((call) => call.args.input.mode)).toEqual(["GHOST", "DEFAULT", "MINIMIZED", "DEFAULT"]);

    fireEvent.click(control("close"));
    await waitUntil(() => expect(document.querySelector(".teroa-bubble-card")?.textContent).toContain("Restore Timer bubble"));
    expect(calls("close_widget_window").map((call) => call.args.input)).toEqual([{ bubbleType: "timer", windowId: "timer" }]);
    fireEvent.click(document.querySelector(".teroa-bubble-card")!);
    await waitUntil(() => expect(screen.getByTestId("work-timer-button")).toBeTruthy());
    await waitUntil(() =>
      expect(shell!.state().usageEvents.map((event: any) => event.eventType)).toEqual(["mode:GHOST", "mode:DEFAULT", "mode:MINIMIZED", "mode:DEFAULT", "close", "open"]),
    );
  });

  it("a refused mode or pin shows the previous state again, and the running timer stays shown", async () => {
    const service = openTimer({ set_widget_always_on_top: () => Promise.reject("refused"), set_widget_window_mode: () => Promise.reject("refused") }, "ko");
    await waitUntil(() => expect(control("pin").getAttribute("aria-pressed")).toBe("false"));
    expect(document.querySelector(".teroa-bubble-header h2")?.textContent).toBe("타이머");
    fireEvent.click(screen.getByRole("tab", { name: "타이머" }));
    fireEvent.click(screen.getByTestId("work-timer-button"));
    await waitUntil(() => expect(service.calls("POST", "/api/time-logs/start")).toHaveLength(1));

    fireEvent.click(control("translucent"));
    expect(root()?.getAttribute("data-mode")).toBe("TRANSLUCENT");
    await waitUntil(() => expect(calls("set_widget_window_mode")).toHaveLength(1));
    await waitUntil(() => expect(root()?.getAttribute("data-mode")).toBe("DEFAULT"));
    fireEvent.click(control("pin"));
    expect(control("pin").getAttribute("aria-pressed")).toBe("true");
    await waitUntil(() => expect(calls("set_widget_always_on_top")).toHaveLength(1));
    await waitUntil(() => expect(control("pin").getAttribute("aria-pressed")).toBe("false"));
    expect(screen.getByTestId("work-timer-button").textContent).toBe("일시정지");
    expect(shell!.state().usageEvents.map((event: any) => event.eventType)).not.toContain("mode:TRANSLUCENT");
  });
});
