// The bubble window's own controls against the fake shell: modes and their rollback, the pin, close
// and reopen, the resize commit and the ghost form.
import { describe, expect, it } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/preact";
import { fakeShellPerTest, type FakeShell } from "../shell-fixture";
import { isWidgetWindowDragLocked } from "@/shell/bridge/window";
import type { WidgetServiceRequest } from "@/widget/service";
import { callsOf, deferred, openBubble, usageEvents } from "./bubble-fixture";

const tasks = [
  { id: "t1", title: "Open one", status: "TODO" },
  { id: "t2", title: "Open two", status: "TODO" },
  { id: "t3", title: "Open three", status: "TODO" },
  { id: "t4", title: "Open four", status: "TODO" },
  { id: "t5", title: "Open five", status: "TODO" },
  { id: "d1", title: "Done one", status: "DONE" },
  { id: "d2", title: "Done two", status: "DONE" },
  { id: "d3", title: "Done three", status: "DONE" },
];
const request: WidgetServiceRequest = async (_method, path) => {
  if (path === "/api/me") return { id: "me" };
  if (path === "/api/tasks") return { items: tasks, hasNext: false };
  return null;
};

let shell: FakeShell | null = null;
fakeShellPerTest({ framework: true, after: () => (shell = null) });

const root = () => document.querySelector("[data-teroa-desktop-widget]") as HTMLElement;
const control = (name: string) => document.querySelector(`[data-control="${name}"]`) as HTMLButtonElement;
const modeShown = () => root()?.getAttribute("data-mode");

describe("mode changes", () => {
  it("a parked bubble shows its card; a click shows DEFAULT at once and asks the shell for it", async () => {
    const answer = deferred();
    ({ shell } = openBubble("?bubble=todo&mode=MINIMIZED&windowId=todo", request, {
      get_widget_window_state: { activeBubble: "todo", mode: "MINIMIZED", alwaysOnTop: true, windowVisible: false },
      set_widget_window_mode: () => answer.promise,
    }));
    const card = await waitFor(() => {
      const found = root()?.querySelector(".teroa-bubble-card") as HTMLButtonElement | null;
      expect(found?.getAttribute("data-teroa-interactive")).toBe("true");
      return found!;
    });
    expect(document.querySelector(".teroa-bubble-header")).toBeNull();
    fireEvent.click(card);
    expect(modeShown()).toBe("DEFAULT");
    expect(document.querySelector(".teroa-bubble-header")).not.toBeNull();
    await waitFor(() => expect(callsOf(shell!, "set_widget_window_mode")).toHaveLength(1));
    expect(callsOf(shell!, "set_widget_window_mode")[0].args.input).toEqual({
      bubbleType: "todo",
      clearSelectedRoomId: true,
      mode: "DEFAULT",
      selectedRoomId: null,
      windowId: "todo",
    });
    expect(usageEvents(shell!)).not.toContain("mode:DEFAULT");
    answer.resolve({ activeBubble: "todo", mode: "DEFAULT", alwaysOnTop: false, clickThrough: false, windowVisible: true });
    await waitFor(() => expect(usageEvents(shell!)).toContain("mode:DEFAULT"));
    await waitFor(() => expect(control("pin").getAttribute("aria-pressed")).toBe("false"));
  });

  it("a refused mode change shows the previous mode again and records no mode event", async () => {
    const answer = deferred();
    const settings: unknown[] = [];
    const counting: WidgetServiceRequest = async (method, path, options) => {
      if (method === "PATCH" && path === "/api/widget/settings") settings.push(options?.body);
      return request(method, path, options);
    };
    ({ shell } = openBubble("?bubble=todo&windowId=todo", counting, { set_widget_window_mode: () => answer.promise }));
    await waitFor(() => expect(control("ghost")).toBeTruthy());
    fireEvent.click(control("ghost"));
    expect(modeShown()).toBe("GHOST");
    answer.reject("refused");
    await waitFor(() => expect(modeShown()).toBe("DEFAULT"));
    expect(usageEvents(shell!).filter((name) => name.startsWith("mode:"))).toEqual([]);
    expect(settings).toEqual([]);

    // Accepted: the reply's mode is taken, reported and recorded.
    shell!.setReply("set_widget_window_mode", { activeBubble: "todo", mode: "TRANSLUCENT", alwaysOnTop: true, windowVisible: true });
    fireEvent.click(control("translucent"));
    await waitFor(() => expect(usageEvents(shell!)).toContain("mode:TRANSLUCENT"));
    expect(modeShown()).toBe("TRANSLUCENT");
    expect(control("translucent").getAttribute("aria-pressed")).toBe("true");
    await waitFor(() => expect(settings).toHaveLength(1));
    expect(settings[0]).toMatchObject({ bubbles: [{ bubbleType: "TODO", opacity: 0.72, ghostMode: false, minimized: false }] });
  });
});

describe("pin, close and reopen", () => {
  it("the pin flips at once, comes back when refused and follows the shell's answer", async () => {
    const answer = deferred();
    ({ shell } = openBubble("?bubble=memo&windowId=memo", request, { set_widget_always_on_top: () => answer.promise }));
    await waitFor(() => expect(control("pin").getAttribute("aria-pressed")).toBe("true"));
    fireEvent.click(control("pin"));
    expect(control("pin").getAttribute("aria-pressed")).toBe("false");
    await waitFor(() => expect(callsOf(shell!, "set_widget_always_on_top")).toHaveLength(1));
    expect(callsOf(shell!, "set_widget_always_on_top")[0].args.input).toEqual({ bubbleType: "memo", enabled: false, windowId: "memo" });
    answer.reject("refused");
    await waitFor(() => expect(control("pin").getAttribute("aria-pressed")).toBe("true"));
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(true));

    // The shell keeps it on top whatever was asked: its answer wins.
    shell!.setReply("set_widget_always_on_top", { activeBubble: "memo", alwaysOnTop: true });
    fireEvent.click(control("pin"));
    await waitFor(() => expect(callsOf(shell!, "set_widget_always_on_top")).toHaveLength(2));
    await waitFor(() => expect(control("pin").getAttribute("aria-pressed")).toBe("true"));
    shell!.setReply("set_widget_always_on_top", { activeBubble: "memo", alwaysOnTop: false });
    fireEvent.click(control("pin"));
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(false));
    expect(document.querySelector("[data-teroa-drag-region]")).not.toBeNull();
  });

  it("close takes the shell's state; the hidden card reopens the bubble, and a refused reopen keeps it hidden", async () => {
    ({ shell } = openBubble("?bubble=alert&windowId=alert", request, {
      close_widget_window: { activeBubble: "alert", mode: "DEFAULT", alwaysOnTop: true, windowVisible: false },
    }));
    await waitFor(() => expect(control("close")).toBeTruthy());
    fireEvent.click(control("close"));
    const card = await screen.findByText("숨김");
    expect(callsOf(shell!, "close_widget_window").at(-1)!.args.input).toEqual({ bubbleType: "alert", windowId: "alert" });
    expect(usageEvents(shell!)).toContain("close");
    expect(screen.getByText("알림 버블 다시 열기")).toBeTruthy();

    shell!.fail("open_widget_window", "refused");
    fireEvent.click(card);
    await waitFor(() => expect(callsOf(shell!, "open_widget_window")).toHaveLength(1));
    await screen.findByText("숨김");
    expect(usageEvents(shell!)).not.toContain("open");

    shell!.clearFault("open_widget_window");
    shell!.setReply("open_widget_window", { activeBubble: "alert", mode: "DEFAULT", alwaysOnTop: true, windowVisible: true });
    fireEvent.click(screen.getByText("숨김"));
    await waitFor(() => expect(control("close")).toBeTruthy());
    expect(callsOf(shell!, "open_widget_window").at(-1)!.args.input).toEqual({
      bubbleType: "alert",
      clearSelectedRoomId: true,
      mode: "DEFAULT",
      selectedRoomId: null,
      windowId: "alert",
    });
    await waitFor(() => expect(usageEvents(shell!)).toContain("open"));
  });

  it("a failed close leaves the window as it is", async () => {
    ({ shell } = openBubble("?bubble=resource&windowId=resource", request));
    shell.fail("close_widget_window", "refused");
    await waitFor(() => expect(control("close")).toBeTruthy());
    fireEvent.click(control("close"));
    await waitFor(() => expect(callsOf(shell!, "close_widget_window")).toHaveLength(1));
    // The handled failure is followed by a pin round trip, which would show a hidden card first.
    fireEvent.click(control("pin"));
    await waitFor(() => expect(callsOf(shell!, "set_widget_always_on_top")).toHaveLength(1));
    expect(screen.queryByText("숨김")).toBeNull();
    expect(usageEvents(shell!)).not.toContain("close");
  });
});

describe("resizing", () => {
  it("follows the pointer's screen movement and commits the last size when the pointer lets go", async () => {
    ({ shell } = openBubble("?bubble=schedule&windowId=schedule", request));
    const handle = await screen.findByRole("separator", { name: "크기 조절" });
    const start = { width: window.innerWidth, height: window.innerHeight };
    fireEvent.pointerDown(handle, { button: 0, pointerId: 1, screenX: 500, screenY: 400 });
    fireEvent.pointerMove(handle, { pointerId: 1, screenX: 520, screenY: 430 });
    fireEvent.pointerMove(handle, { pointerId: 1, screenX: 560, screenY: 380 });
    const shellElement = document.querySelector(".teroa-bubble-shell") as HTMLElement;
    expect(shellElement.style.transform).toMatch(/scale\(1\.03, 0\.97\)/);
    fireEvent.pointerUp(handle, { pointerId: 1, screenX: 560, screenY: 380 });
    await waitFor(() => expect(callsOf(shell!, "resize_widget_window").some((call) => call.args.input.commit)).toBe(true));
    const calls = callsOf(shell!, "resize_widget_window").map((call) => call.args.input);
    expect(calls.at(-1)).toEqual({ bubbleType: "schedule", commit: true, width: start.width + 60, height: start.height - 20, windowId: "schedule" });
    expect(calls.filter((input) => input.commit)).toHaveLength(1);
    expect(shellElement.style.transform).toMatch(/scale\(1, 1\)/);
  });
});

describe("the ghost form", () => {
  it("shows the to-do essentials, keeps only the header interactive and keeps the shell's size", async () => {
    ({ shell } = openBubble("?bubble=todo&mode=GHOST&windowId=todo", request, {
      get_widget_window_state: { activeBubble: "todo", mode: "GHOST", alwaysOnTop: true, windowVisible: true },
    }));
    const rows = await waitFor(() => {
      const found = [...document.querySelectorAll(".teroa-ghost-rows li")].map((row) => row.textContent);
      expect(found).toHaveLength(5);
      return found;
    });
    expect(rows).toEqual(["Open one", "Open two", "Open three", "Done one", "Done two"]);
    expect(screen.getByText("완료 3 · 남음 5")).toBeTruthy();
    const bubbleShell = document.querySelector(".teroa-bubble-shell")!;
    expect(bubbleShell.hasAttribute("data-teroa-interactive")).toBe(false);
    expect(within(bubbleShell as HTMLElement).getByRole("group").closest("header")!.getAttribute("data-teroa-interactive")).toBe("true");
    expect(document.querySelector(".teroa-bubble-resize")).toBeNull();
    // The size request is refused by the window permissions; nothing else is tried.
    await waitFor(() => expect(shell!.calls.filter((call) => call.name === "plugin:window|set_min_size").length).toBeGreaterThan(0), {
      timeout: 120_000,
    });
    expect(shell.calls.filter((call) => call.name === "plugin:window|set_size")).toHaveLength(0);
    expect(shell.calls.filter((call) => call.name === "plugin:window|set_max_size")).toHaveLength(0);
  });

  it("shows another type's metric in large type", async () => {
    ({ shell } = openBubble("?bubble=memo&mode=GHOST&windowId=memo", async (method, path) => {
      if (path === "/api/memos") return { items: [{ id: "m1", body: "One", status: "ACTIVE" }, { id: "m2", body: "Two", status: "ACTIVE" }], hasNext: false };
      return request(method, path);
    }, { get_widget_window_state: { activeBubble: "memo", mode: "GHOST", alwaysOnTop: true, windowVisible: true } }));
    await waitFor(() => expect(document.querySelector(".teroa-ghost-metric")?.textContent).toBe("2"));
  });
});

describe("empty lists and the sync line", () => {
  it.each([
    ["an empty list shows the type's text up to its dash", async () => ({ items: [], hasNext: false }), "오늘은 할 일이 없어요", false],
    ["a failed read shows the sync line and the partial-issue text", async () => Promise.reject(new Error("down")), "표시할 항목이 없어요", true],
  ])("%s", async (_, tasksAnswer, empty, syncing) => {
    ({ shell } = openBubble("?bubble=todo&windowId=todo", async (method, path) => (path === "/api/tasks" ? tasksAnswer() : request(method, path))));
    await screen.findByText(empty);
    expect(screen.queryByText("서버와 동기화를 기다리는 중") !== null).toBe(syncing);
  });
});

describe("the header drag", () => {
  it("drags the window from the title, never from a control, and not while pinned", async () => {
    ({ shell } = openBubble("?bubble=memo&windowId=memo", request, {
      get_widget_window_state: { activeBubble: "memo", mode: "DEFAULT", alwaysOnTop: false, windowVisible: true },
    }));
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(false));
    const drags = () => shell!.calls.filter((call) => call.name === "plugin:window|start_dragging").length;
    fireEvent.mouseDown(control("minimize"), { button: 0 });
    fireEvent.mouseDown(document.querySelector(".teroa-bubble-title h2")!, { button: 2 });
    fireEvent.mouseDown(document.querySelector(".teroa-bubble-title h2")!, { button: 0 });
    await waitFor(() => expect(drags()).toBe(1));
    expect(callsOf(shell!, "notify_widget_drag_started")).toHaveLength(1);
    expect(document.querySelector(".teroa-bubble-squash")).not.toBeNull();

    shell!.setReply("set_widget_always_on_top", { activeBubble: "memo", alwaysOnTop: true });
    fireEvent.click(control("pin"));
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(true));
    expect(document.querySelector("[data-teroa-drag-region]")).toBeNull();
    fireEvent.mouseDown(document.querySelector(".teroa-bubble-title h2")!, { button: 0 });
    // A later drag once unpinned shows the pinned one would have been counted by now.
    shell!.setReply("set_widget_always_on_top", { activeBubble: "memo", alwaysOnTop: false });
    fireEvent.click(control("pin"));
    await waitFor(() => expect(isWidgetWindowDragLocked()).toBe(false));
    fireEvent.mouseDown(document.querySelector(".teroa-bubble-title h2")!, { button: 0 });
    await waitFor(() => expect(callsOf(shell!, "notify_widget_drag_started")).toHaveLength(2));
    expect(drags()).toBe(2);
  });
});

describe("the chat bubble's frame", () => {
  it("has the header, controls, parked card and resize handle of every other bubble", async () => {
    ({ shell } = openBubble("?bubble=chat&windowId=chat", request, {
      get_widget_window_state: { activeBubble: "chat", mode: "DEFAULT", alwaysOnTop: false, windowVisible: true },
      set_widget_window_mode: { activeBubble: "chat", mode: "MINIMIZED", alwaysOnTop: false, clickThrough: false, windowVisible: false },
    }));
    const header = await waitFor(() => {
      const found = document.querySelector(".teroa-bubble-header") as HTMLElement | null;
      expect(found).not.toBeNull();
      return found!;
    });
    expect(within(header).getByRole("heading").textContent).toBe("채팅");
    expect(header.querySelector("svg")).not.toBeNull();
    expect([...within(header).getByRole("group").querySelectorAll("[data-control]")].map((node) => node.getAttribute("data-control"))).toEqual([
      "pin",
      "minimize",
      "ghost",
      "translucent",
      "close",
    ]);
    // The chat itself sits in the frame's body, with the resize handle under it.
    expect(document.querySelector(".teroa-bubble-body .teroa-chat-scope")).not.toBeNull();
    expect(document.querySelector(".teroa-bubble-resize")).not.toBeNull();

    fireEvent.click(control("minimize"));
    await waitFor(() => expect(root().querySelector(".teroa-bubble-card")).not.toBeNull());
    expect(callsOf(shell!, "set_widget_window_mode")[0].args.input).toMatchObject({ bubbleType: "chat", mode: "MINIMIZED", windowId: "chat" });
    expect(document.querySelector(".teroa-chat")).toBeNull();
  });

  it("shows its metric in the ghost form with only the header taking the pointer", async () => {
    ({ shell } = openBubble("?bubble=chat&mode=GHOST&windowId=chat", request, {
      get_widget_window_state: { activeBubble: "chat", mode: "GHOST", alwaysOnTop: true, windowVisible: true },
    }));
    await waitFor(() => expect(document.querySelector(".teroa-ghost-metric")).not.toBeNull());
    expect(document.querySelector(".teroa-chat")).toBeNull();
    expect(document.querySelector(".teroa-bubble-shell")!.hasAttribute("data-teroa-interactive")).toBe(false);
  });
});
