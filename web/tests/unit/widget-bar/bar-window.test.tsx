import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, within } from "@testing-library/preact";
import { commandCalls, installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { DesktopWidgetPage } from "@/widget/page";
import { AUTH_SESSION_KEY } from "@/widget/session";
import type { WidgetServiceRequest } from "@/widget/service";
import { sessionFor } from "../service-fixture";

// The realtime channel of the window, played by the test.
const realtime = vi.hoisted(() => ({ handlers: new Map<string, (payload: unknown) => void>() }));
vi.mock("@/realtime/client", () => ({
  getChatRealtimeClient: () => ({
    subscribe: (destination: string, handler: (payload: unknown) => void) => {
      realtime.handlers.set(destination, handler);
      return () => realtime.handlers.delete(destination);
    },
    publish: () => false,
    isOpen: () => true,
    onReconnect: () => () => {},
  }),
}));

const parked = (activeBubble: string, windowId = activeBubble) => ({ activeBubble, windowId, mode: "MINIMIZED", windowVisible: false, alwaysOnTop: true });

const unread = (count: number) =>
  Array.from({ length: count }, (_, index) => ({ id: `n${index}`, status: "UNREAD", sourceType: "COMMENT", title: `Notice ${index}`, body: "", createdAt: "2026-12-16T09:00:00Z" }));

function serviceWith(answers: { notifications?: unknown[] } = {}) {
  const request: WidgetServiceRequest = vi.fn(async (_method, path) => {
    if (path === "/api/me") return { id: "me" };
    if (path === "/api/notifications") return { items: answers.notifications ?? [], hasNext: false };
    if (path === "/api/memos") return { items: [], hasNext: false };
    return null;
  });
  return request;
}

const called = (shell: FakeShell, name: string) => commandCalls(shell).filter((call) => call.name === name);

let shell: FakeShell | null = null;
fakeShellPerTest({
  framework: true,
  after: () => {
    shell = null;
    realtime.handlers.clear();
  },
});

function openBar(replies: Record<string, unknown> = {}, request = serviceWith(), locale = "ko") {
  shell = installFakeShell({ label: "teroa-widget-bar", replies: { get_widget_bar_items: [parked("todo"), parked("todo", "todo-2"), parked("memo"), parked("alert"), parked("agent"), parked("resource")], ...replies } });
  window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token" })));
  window.localStorage.setItem("teroa-locale", locale);
  render(<DesktopWidgetPage search="?bubble=bar" request={request} />);
  return shell;
}

const chips = () => [...document.querySelectorAll(".teroa-bar-chip")].map((chip) => chip.getAttribute("data-bubble"));

describe("the bar window", () => {
  it("shows one chip per parked type, restores a chip's bubble and reads the items again on the shell's event", async () => {
    const fake = openBar();
    await waitUntil(() => expect(chips()).toEqual(["todo", "memo"]));
    expect(document.querySelector(".teroa-bar-bell")).toBeTruthy();
    await waitUntil(() => expect(document.querySelector('.teroa-bar-chip[data-bubble="memo"] .teroa-bar-chip-value')?.textContent).toBe("0"));
    fireEvent.click(document.querySelector('.teroa-bar-chip[data-bubble="memo"]')!);
    await waitUntil(() => expect(called(fake, "open_widget_window")).toHaveLength(1));
    expect(called(fake, "open_widget_window")[0].args.input).toEqual({ bubbleType: "memo", clearSelectedRoomId: true, mode: "DEFAULT", selectedRoomId: null, windowId: "memo" });

    fake.setReply("get_widget_bar_items", [parked("schedule")]);
    await waitUntil(() => expect(fake.listenerCount("teroa-widget-bar-items-changed")).toBe(1));
    fake.emitFromShell("teroa-widget-bar-items-changed", null);
    await waitUntil(() => expect(chips()).toEqual(["schedule"]));
    fake.fail("get_widget_bar_items", "store is busy");
    fake.emitFromShell("teroa-widget-bar-items-changed", null);
    await waitUntil(() => expect(chips()).toEqual([]));
    expect(document.querySelector(".teroa-bar-bell")).toBeTruthy();
  });

  it("sends the unread count as the app badge after a load, and the bell restores the alert bubble", async () => {
    const fake = openBar({}, serviceWith({ notifications: unread(3) }));
    await waitUntil(() => expect(called(fake, "set_app_badge_count").map((call) => call.args)).toContainEqual({ count: 3 }));
    await waitUntil(() => expect(document.querySelector(".teroa-bar-bell .teroa-bar-badge")?.textContent).toBe("3"));
    fireEvent.click(document.querySelector(".teroa-bar-bell")!);
    await waitUntil(() => expect(called(fake, "open_widget_window").map((call) => call.args.input.bubbleType)).toEqual(["alert"]));
  });

  it("sets the app badge only once the notification scan has counted, never 0 before it", async () => {
    const fake = openBar({}, serviceWith({ notifications: unread(3) }));
    await waitUntil(() => expect(document.querySelector(".teroa-bar-bell .teroa-bar-badge")?.textContent).toBe("3"));
    await waitUntil(() => expect(called(fake, "set_app_badge_count").length).toBeGreaterThan(0));
    expect(called(fake, "set_app_badge_count").map((call) => call.args)).toEqual([{ count: 3 }]);
  });

  it("moves the nav below when the window sits at the top of the work area", async () => {
    const fake = openBar();
    await waitUntil(() => expect(called(fake, "set_widget_bar_preview_placement")).toHaveLength(1));
    expect(called(fake, "set_widget_bar_preview_placement")[0].args.input).toMatchObject({ placement: "below", nextOffsetTop: 4 });
    await waitUntil(() => expect(document.querySelector(".teroa-bar-root")?.getAttribute("data-placement")).toBe("below"));
  });

  it("opens the menu from the brand orb: usage, bubbles, arrange, monitors and actions", async () => {
    const fake = openBar({
      rollup_widget_usage: [{ openCount: 4, interactionCount: 7 }, { openCount: -3, interactionCount: 0 }],
      list_app_monitors: {
        monitors: [
          { id: "m-left", isPrimary: false, name: "Left" },
          { id: "m-main", isPrimary: true, name: "Main" },
        ],
        preferredMonitorId: null,
      },
    });
    await waitUntil(() => expect(called(fake, "list_app_monitors").length).toBeGreaterThan(0));
    fireEvent.click(await waitUntil(() => screen.getByRole("button", { name: "테로아 메뉴 열기" })));
    const menu = await waitUntil(() => screen.getByRole("menu"));
    await waitUntil(() => expect(within(menu).getByText("오늘 버블 4번 열고 7번 사용")).toBeTruthy());
    const chat = menu.querySelector('[data-bubble="chat"]') as HTMLButtonElement;
    expect(chat.disabled).toBe(true);
    expect(chat.textContent).toContain("룸 필요");

    fireEvent.click(within(menu).getByText("계단식"));
    await waitUntil(() => expect(called(fake, "arrange_widget_windows").map((call) => call.args.input)).toEqual([{ layout: "cascade" }]));

    const select = menu.querySelector("select") as HTMLSelectElement;
    expect([...select.options].map((option) => option.textContent)).toEqual(["모니터 선택", "모니터 1", "모니터 2 (주 모니터)"]);
    select.value = "m-main";
    fireEvent.change(select);
    await waitUntil(() => expect(called(fake, "move_widget_windows_to_monitor").map((call) => call.args.input)).toEqual([{ monitorId: "m-main" }]));
    expect(select.value).toBe("");

    fireEvent.click(within(menu).getByText("설정"));
    fireEvent.click(within(menu).getByText("테로아 열기"));
    fireEvent.click(within(menu).getByText("테로아 종료"));
    await waitUntil(() => expect(called(fake, "quit_app")).toHaveLength(1));
    expect(called(fake, "show_main_window").map((call) => call.args)).toEqual([{ input: { route: "settings" } }, undefined]);

    fireEvent.click(within(menu).getByText("메모"));
    await waitUntil(() => expect(screen.queryByRole("menu")).toBeNull());
    await waitUntil(() => expect(called(fake, "open_widget_window").map((call) => call.args.input.bubbleType)).toEqual(["memo"]));
  });

  it("has no monitor choice with one monitor, and switches to the active room from the menu", async () => {
    const fake = openBar({
      list_app_monitors: { monitors: [{ id: "m-main", isPrimary: true }], preferredMonitorId: null },
      read_active_project_room: { roomId: "room-7", roomLabel: "Alpha", savedAt: "2026-12-16T09:00:00Z" },
    });
    await waitUntil(() => expect(called(fake, "list_app_monitors").length).toBeGreaterThan(0));
    fireEvent.click(await waitUntil(() => screen.getByRole("button", { name: "테로아 메뉴 열기" })));
    const menu = await waitUntil(() => screen.getByRole("menu"));
    expect(menu.querySelector("select")).toBeNull();
    fireEvent.click(within(menu).getByText("프로젝트룸으로 전환"));
    await waitUntil(() => expect(called(fake, "set_widget_room_context").map((call) => call.args.input)).toEqual([{ selectedRoomId: "room-7" }]));
    expect(called(fake, "store_active_project_room")[0].args.input).toEqual({ roomId: "room-7", roomLabel: "Alpha" });
    await waitUntil(() => expect(within(screen.getByRole("menu")).getByText("개인 모드로 전환")).toBeTruthy());
    expect((screen.getByRole("menu").querySelector('[data-bubble="chat"]') as HTMLButtonElement).disabled).toBe(false);
  });

  it("turns realtime notifications into toasts that lead to their place", async () => {
    const fake = openBar();
    await waitUntil(() => expect(realtime.handlers.has("/user/queue/notifications")).toBe(true));
    const push = realtime.handlers.get("/user/queue/notifications")!;
    push({ id: "n-msg", sourceType: "MESSAGE", sourceId: "chat-9", title: "Mina", body: "Lunch?" });
    push({ id: "n-friend", sourceType: "FRIEND_REQUEST", title: "Sora", body: null });
    const stack = await waitUntil(() => screen.getByRole("status"));
    await waitUntil(() => expect(within(stack).getAllByText("자세히 보기")).toHaveLength(2));
    fireEvent.click(within(stack).getByText("Sora"));
    await waitUntil(() => expect(called(fake, "open_main_window_route").map((call) => call.args.input)).toEqual([{ route: "/app/chat?mode=direct&friends=1" }]));
    fireEvent.click(within(screen.getByRole("status")).getByText("Mina"));
    await waitUntil(() => expect(called(fake, "open_widget_window").map((call) => call.args.input)).toEqual([{ bubbleType: "chat", mode: "DEFAULT", selectedRoomId: "chat-9", windowId: "chat" }]));
    await waitUntil(() => expect(screen.queryByRole("status")).toBeNull());
    // Each notification told the other windows.
    await waitUntil(() => expect(fake.calls.filter((call) => call.name === "plugin:event|emit" && call.args.event === "teroa-widget-data-changed")).toHaveLength(2));
  });

  it("follows the chosen language, also when another window changes it", async () => {
    openBar({}, serviceWith(), "en");
    await waitUntil(() => expect(screen.getByRole("button", { name: "Open Teroa menu" })).toBeTruthy());
    expect(document.documentElement.lang).toBe("en");
    window.localStorage.setItem("teroa-locale", "ja");
    window.dispatchEvent(new StorageEvent("storage", { key: "teroa-locale", newValue: "ja" }));
    await waitUntil(() => expect(screen.getByRole("button", { name: "Teroaメニューを開く" })).toBeTruthy());
  });
});
