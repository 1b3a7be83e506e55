import { afterEach, describe, expect, it, vi } from "vitest";
import {
  WIDGET_BRIDGE_SOURCE,
  WIDGET_DATA_CHANGED,
  emitWidgetBarItemsChanged,
  emitWidgetDataChanged,
  getWidgetEmitterId,
  listenWidgetBarItemsChanged,
  listenWidgetDataChanged,
  listenWidgetWindowStateChanged,
  startWidgetDataChangedBridge,
} from "@/shell/bridge/events";
import { DATA_CHANGED_EVENT, notifyDataChanged, notifyUserUpdated, readUserUpdatedDetail, USER_UPDATED_EVENT } from "@/shell/bridge/page-events";
import { installFakeShell, type FakeShell } from "./shell-fixture";

let shell: FakeShell | undefined;
afterEach(() => shell?.uninstall());

async function until(condition: () => boolean) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 1));
}

describe("events between windows", () => {
  it("names the emitter as one text per page load", () => {
    expect(getWidgetEmitterId()).toMatch(/^teroa-window-[0-9a-z]+-[0-9a-z]+$/);
    expect(getWidgetEmitterId()).toBe(getWidgetEmitterId());
  });

  it("drops the page's own events and passes those of other windows", async () => {
    shell = installFakeShell({ label: "main" });
    const handler = vi.fn();
    await listenWidgetDataChanged(handler);
    await emitWidgetDataChanged("todo");
    shell.emitFromShell(WIDGET_DATA_CHANGED, { domain: "memo", emitterId: "teroa-window-other-1", occurredAt: 5 });
    expect(handler.mock.calls).toEqual([[{ domain: "memo", emitterId: "teroa-window-other-1", occurredAt: 5 }]]);
  });

  it("sends the bar-items event bare and calls its handler without an argument", async () => {
    shell = installFakeShell({ label: "main" });
    const handler = vi.fn();
    await listenWidgetBarItemsChanged(handler);
    await emitWidgetBarItemsChanged();
    expect(handler.mock.calls).toEqual([[]]);
    expect(shell.calls.find((call) => call.name === "plugin:event|emit")!.args).toEqual({
      event: "teroa-widget-bar-items-changed",
      payload: undefined,
    });
  });

  it("unsubscribes once and warns when removing fails", async () => {
    shell = installFakeShell({ label: "main" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const original = (window as any).__TEROA__;
    const failing = { ...original, listen: () => Promise.resolve(() => Promise.reject(new Error("gone"))) };
    Object.defineProperty(window, "__TEROA__", { value: failing, configurable: true });
    const unsubscribe = await listenWidgetWindowStateChanged(() => {});
    unsubscribe();
    unsubscribe();
    await until(() => warn.mock.calls.length > 0);
    expect(warn.mock.calls).toEqual([["Failed to remove Tauri event listener: teroa-widget-window-state-changed"]]);
  });
});

describe("the data-changed bridge", () => {
  it("sends page changes out, brings other windows' changes in tagged, and never sends those back", async () => {
    shell = installFakeShell({ label: "main" });
    const stop = startWidgetDataChangedBridge();
    await until(() => shell!.listenerCount(WIDGET_DATA_CHANGED) === 1);
    const seen: unknown[] = [];
    const onChange = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(DATA_CHANGED_EVENT, onChange);

    notifyDataChanged("todo");
    await until(() => shell!.calls.some((call) => call.name === "plugin:event|emit"));
    shell.emitFromShell(WIDGET_DATA_CHANGED, { domain: "memo", emitterId: "teroa-window-x-1", occurredAt: 1 });
    await new Promise((resolve) => setTimeout(resolve, 10));

    const emits = shell.calls.filter((call) => call.name === "plugin:event|emit");
    expect(emits).toHaveLength(1);
    expect(emits[0]!.args.payload).toMatchObject({ domain: "todo", emitterId: getWidgetEmitterId() });
    expect(seen).toEqual([{ domain: "todo" }, { domain: "memo", source: WIDGET_BRIDGE_SOURCE }]);
    window.removeEventListener(DATA_CHANGED_EVENT, onChange);
    stop();
    expect(shell.listenerCount(WIDGET_DATA_CHANGED)).toBe(0);
  });

  it("removes a subscription that completes after the stop", async () => {
    shell = installFakeShell({ label: "main" });
    shell.delay("plugin:event|listen", 20);
    const stop = startWidgetDataChangedBridge();
    stop();
    await until(() => shell!.calls.length > 0);
    await new Promise((resolve) => setTimeout(resolve, 40));
    expect(shell.listenerCount(WIDGET_DATA_CHANGED)).toBe(0);
  });
});

describe("page events", () => {
  it("carries the user in the user-updated detail", () => {
    let user: unknown = "unset";
    const onUser = (event: Event) => (user = readUserUpdatedDetail(event));
    window.addEventListener(USER_UPDATED_EVENT, onUser);
    notifyUserUpdated({ id: "u1" });
    expect(user).toEqual({ id: "u1" });
    expect(readUserUpdatedDetail(new CustomEvent(USER_UPDATED_EVENT))).toBeNull();
    window.removeEventListener(USER_UPDATED_EVENT, onUser);
  });
});
