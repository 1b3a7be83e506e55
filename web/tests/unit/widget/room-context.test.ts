import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { adoptRoomFromShell, openTauriChatWidget, restoreWidgetBubble, syncActiveProjectRoomFromWidgetContext } from "@/widget/room-context";

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell({
    label: "teroa-widget-bar",
    replies: {
      open_widget_window: { activeBubble: "memo", mode: "DEFAULT", position: { x: 10, y: 20 } },
      get_widget_bar_items: [{ bubbleType: "memo" }],
    },
  });
});
afterEach(() => shell.uninstall());

const calls = (name: string) => commandCalls(shell).filter((call) => call.name === name);

describe("restoring a bubble", () => {
  it("opens it in the current room, reports its settings and gives the bar items", async () => {
    const request = vi.fn(async () => null);
    const items = await restoreWidgetBubble(request, "memo", "room-1");
    expect(calls("open_widget_window")[0].args.input).toEqual({
      bubbleType: "memo",
      clearSelectedRoomId: false,
      mode: "DEFAULT",
      selectedRoomId: "room-1",
      windowId: "memo",
    });
    expect(request).toHaveBeenCalledWith("PATCH", "/api/widget/settings", {
      body: { bubbles: [{ bubbleType: "MEMO", enabled: true, ghostMode: false, minimized: false, opacity: 1, width: 352, height: 364, x: 10, y: 20 }] },
    });
    expect(items).toEqual([{ bubbleType: "memo" }]);
  });

  it("takes a given room over the current one, a blank one as none, and swallows failures", async () => {
    await restoreWidgetBubble(async () => null, "todo", "room-1", "  ");
    expect(calls("open_widget_window")[0].args.input).toMatchObject({ clearSelectedRoomId: true, selectedRoomId: null });
    shell.fail("open_widget_window", "authenticated Tauri surfaces are not enabled");
    await expect(restoreWidgetBubble(async () => null, "todo", null)).resolves.toBeNull();
  });
});

describe("the active room from a widget", () => {
  it("stores a new room, tells the service and the page; an unchanged one only tells the service", async () => {
    const request = vi.fn(async () => null);
    const changes = vi.fn();
    window.addEventListener("teroa:active-project-room-change", changes);
    await syncActiveProjectRoomFromWidgetContext(request, " room-9 ", "Launch");
    await syncActiveProjectRoomFromWidgetContext(request, "room-9");
    await syncActiveProjectRoomFromWidgetContext(request, null);
    expect(calls("store_active_project_room").map((call) => call.args.input)).toEqual([{ roomId: "room-9", roomLabel: "Launch" }]);
    expect(request.mock.calls.map((call: unknown[]) => (call[2] as { body: unknown }).body)).toEqual([
      { selectedRoomId: "room-9" },
      { selectedRoomId: "room-9" },
      { selectedRoomId: null },
    ]);
    expect(changes).toHaveBeenCalledTimes(1);
    window.removeEventListener("teroa:active-project-room-change", changes);
  });

  it("a room the shell announces is taken without telling the service: the window that chose it did", async () => {
    const request = vi.fn(async () => null);
    const changes = vi.fn();
    window.addEventListener("teroa:active-project-room-change", changes);
    await adoptRoomFromShell(" room-4 ");
    await adoptRoomFromShell("room-4");
    await adoptRoomFromShell(null);
    window.removeEventListener("teroa:active-project-room-change", changes);
    expect(calls("store_active_project_room").map((call) => call.args.input)).toEqual([{ roomId: "room-4", roomLabel: null }]);
    expect(changes.mock.calls.map((call) => (call[0] as CustomEvent).detail)).toEqual([{ roomId: "room-4", roomLabel: null }]);
    expect(request).not.toHaveBeenCalled();
    // The menu's own switch to that room still tells the service.
    await syncActiveProjectRoomFromWidgetContext(request, "room-4");
    expect(request).toHaveBeenCalledTimes(1);
  });

  it("opens the chat widget in the remembered room and records the hand-over", async () => {
    await syncActiveProjectRoomFromWidgetContext(async () => null, "room-9");
    expect(await openTauriChatWidget(async () => null, { eventType: "handoff:notification" })).toBe(true);
    expect(calls("open_widget_window")[0].args.input).toEqual({ bubbleType: "chat", mode: "DEFAULT", selectedRoomId: "room-9", windowId: "chat" });
    await vi.waitFor(() => expect(calls("record_widget_usage_event")).toHaveLength(1));
    expect(calls("record_widget_usage_event")[0].args.input).toMatchObject({ eventType: "handoff:notification", bubbleType: "chat" });
    shell.fail("open_widget_window", "no");
    expect(await openTauriChatWidget(async () => null)).toBe(false);
  });
});
