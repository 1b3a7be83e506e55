// A page outside the shell: every wrapper fails with the fixed text, everything else does nothing.
import { describe, expect, it, vi } from "vitest";
import * as bridge from "@/shell/bridge";

describe("outside the shell", () => {
  it("is a browser page with the web client type", () => {
    expect(bridge.isTauriRuntime()).toBe(false);
    expect(bridge.isWindowsTauriRuntime()).toBe(false);
    expect(bridge.resolveAuthClientType()).toBe("WEB");
    expect(bridge.getLocalAdapterEnvironment()).toBe("browser");
  });

  it("rejects every wrapper with the command's own name", async () => {
    await expect(bridge.tauriCommands.quitApp()).rejects.toThrow(
      new Error("Tauri IPC is not available in this runtime: quit_app"),
    );
    await expect(bridge.tauriCommands.setAppBadgeCount(2)).rejects.toThrow(/: set_app_badge_count$/);
    await expect(bridge.recordWidgetUsageEvent({ occurredAt: "2026-01-01" })).rejects.toThrow(/: record_widget_usage_event$/);
  });

  it("lets window functions, emits and listens do nothing", async () => {
    const spy = vi.fn();
    await expect(bridge.readCurrentTauriWindowMonitorState()).resolves.toBeNull();
    await expect(bridge.autoSizeGhostWidgetWindow(300, 300)).resolves.toBeUndefined();
    await expect(bridge.startWidgetWindowDragging()).resolves.toBeUndefined();
    await expect(bridge.emitWidgetDataChanged("todo")).resolves.toBeUndefined();
    const unsubscribe = await bridge.listenWidgetDataChanged(spy);
    expect(() => unsubscribe()).not.toThrow();
    const stop = bridge.startWidgetDataChangedBridge();
    window.addEventListener(bridge.DATA_CHANGED_EVENT, spy);
    bridge.notifyDataChanged("todo");
    expect(spy).toHaveBeenCalledTimes(1);
    window.removeEventListener(bridge.DATA_CHANGED_EVENT, spy);
    stop();
  });

  it("gives adapters the unavailable result", async () => {
    await expect(bridge.listPersonalManagedFolders()).resolves.toEqual({
      status: "unavailable",
      commandName: "list_managed_folders",
      environment: "browser",
      message: "데스크톱 앱이 아닐 때는 로컬 저장소와 개인 폴더 기능을 사용할 수 없습니다.",
      reason: "requires_tauri",
    });
    const call = vi.fn();
    await expect(bridge.runTauriAdapter("quit_app", call)).resolves.toMatchObject({ status: "unavailable" });
    expect(call).not.toHaveBeenCalled();
  });
});
