// The bar window's loops: its parked bubbles, the monitors, today's usage, realtime notifications
// with their sounds and toasts, and the app badge. All end when the page goes away.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import {
  emitWidgetDataChanged,
  listenWidgetBarItemsChanged,
  tauriCommands,
  waitForPendingWidgetUsageEventRecords,
  type Unsubscribe,
} from "@/shell/bridge";
import { getChatRealtimeClient } from "@/realtime/client";
import { websocketTopics } from "@/realtime/topics";
import type { WidgetWindowState } from "../bubble-settings";
import type { WidgetNotificationSignal } from "../data/load";
import { readCachedWidgetRoomNames } from "../data/summary";
import { readWidgetTodoTab } from "../preferences";
import type { WidgetBubbleType } from "../query";
import { restoreWidgetBubble } from "../room-context";
import { readStoredSession } from "../session";
import { BAR_ITEMS_REFRESH_MS, BROWSER_BAR_ITEMS_REFRESH_MS, browserBarItems, keepBarItems, sameBarItems, type TodoTab } from "./chips";
import type { BarHost } from "./host";
import { MONITORS_REFRESH_MS, USAGE_REFRESH_MS, monitorsOf, readUsageSummary, sameMonitors, type MonitorInfo, type UsageSummary } from "./menu-model";
import {
  createBarToasts,
  createNotificationSoundPlayer,
  handleBarNotification,
  showShellDesktopNotification,
  toastRoutes,
  type BarToast,
} from "./notifications";
import { toggleRoomContext } from "./room-switch";

export function useUsageSummary(host: BarHost): UsageSummary | null {
  const [summary, setSummary] = useState<UsageSummary | null>(null);
  useEffect(() => {
    let live = true;
    const read = async () => {
      // Outside the shell the bar reads nothing by itself, like the other surfaces.
      if (!host.inShell) return;
      const next = await readUsageSummary({
        inShell: host.inShell,
        waitForPendingRecords: waitForPendingWidgetUsageEventRecords,
        rollup: (input) => tauriCommands.rollupWidgetUsage(input),
        readToday: () => host.request("GET", "/api/widget/usage-summaries/today"),
      });
      if (live) setSummary(next);
    };
    read();
    const timer = setInterval(read, USAGE_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);
  return summary;
}

export function useBarWindow(host: BarHost, signal: WidgetNotificationSignal) {
  const { inShell } = host;
  const [barItems, setBarItems] = useState<WidgetWindowState[]>(() => (inShell ? [] : browserBarItems()));
  const [monitors, setMonitors] = useState<MonitorInfo[]>([]);
  const [toasts, setToasts] = useState<BarToast[]>([]);
  const [todoTab, setTodoTab] = useState<TodoTab | null>(null);
  // Rises on every bar-items event of the shell, so that the bar's other views follow it without a
  // listener of their own.
  const [barItemsEvents, setBarItemsEvents] = useState(0);
  const usageSummary = useUsageSummary(host);
  const hostRef = useRef(host);
  hostRef.current = host;

  const takeItems = (reply: unknown) => setBarItems((old) => {
    const next = keepBarItems(reply);
    return sameBarItems(old, next) ? old : next;
  });

  // Bar items.
  useEffect(() => {
    if (!inShell) {
      const timer = setInterval(() => setBarItems(browserBarItems()), BROWSER_BAR_ITEMS_REFRESH_MS);
      return () => clearInterval(timer);
    }
    let live = true;
    let unlisten: Unsubscribe | null = null;
    const read = () =>
      tauriCommands.getWidgetBarItems().then(
        (reply) => live && takeItems(reply),
        () => live && setBarItems([]),
      );
    read();
    const timer = setInterval(read, BAR_ITEMS_REFRESH_MS);
    listenWidgetBarItemsChanged(() => {
      read();
      setBarItemsEvents((count) => count + 1);
      hostRef.current.refresh();
    }).then(
      (remove) => (live ? (unlisten = remove) : remove()),
      () => {},
    );
    return () => {
      live = false;
      clearInterval(timer);
      unlisten?.();
    };
  }, []);

  // Monitors.
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    const read = () =>
      tauriCommands.listAppMonitors().then(
        (reply) => {
          if (!live) return;
          const next = monitorsOf(reply);
          setMonitors((old) => (sameMonitors(old, next) ? old : next));
        },
        () => {},
      );
    read();
    const timer = setInterval(read, MONITORS_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  // The todo tab the chip counts.
  useEffect(() => {
    let live = true;
    readWidgetTodoTab(host.roomId).then(
      (tab) => live && setTodoTab(tab),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [host.roomId, signal]);

  // Realtime notifications.
  const queue = useMemo(() => createBarToasts(setToasts), []);
  useEffect(() => {
    const sound = createNotificationSoundPlayer();
    sound.preload();
    const remove = getChatRealtimeClient().subscribe(websocketTopics.notifications, (payload) =>
      handleBarNotification(
        {
          playSound: () => void sound.play(),
          countAlert: () => {
            hostRef.current.countAlert();
            emitWidgetDataChanged("notification").catch(() => {});
          },
          showDesktopNotification: (title, body) => void (inShell ? showShellDesktopNotification(title, body) : showBrowserNotification(title, body)),
          showToast: (toast) => queue.show(toast),
        },
        payload,
      ),
    );
    return () => {
      remove();
      for (const toast of queue.current()) queue.dismiss(toast.id);
    };
  }, []);

  // The app badge, after each data load whose notification scan succeeded: a load that did not scan
  // knows no count, and a 0 sent then would blink the badge off until the scan.
  useEffect(() => {
    if (!inShell || !signal.scanned) return;
    const count = Number.parseInt(signal.metric, 10);
    if (Number.isFinite(count)) tauriCommands.setAppBadgeCount(count).catch(() => {});
  }, [signal]);

  const restore = (type: WidgetBubbleType, roomId?: string | null) => {
    if (!inShell) return;
    restoreWidgetBubble(hostRef.current.request, type, hostRef.current.roomId, roomId).then((items) => items && takeItems(items));
  };

  const actions = {
    onRestoreBubble: (type: WidgetBubbleType) => restore(type),
    onArrangeBubbles: (layout: string) => void tauriCommands.arrangeWidgetWindows({ layout }).catch(() => {}),
    onMoveToMonitor: (monitorId: string) => void tauriCommands.moveWidgetWindowsToMonitor({ monitorId }).catch(() => {}),
    onOpenMainApp: () => void tauriCommands.showMainWindow().catch(() => {}),
    onOpenSettings: () => void tauriCommands.showMainWindow({ route: "settings" }).catch(() => {}),
    onQuit: () => void tauriCommands.quitApp().catch(() => {}),
    onToggleRoomContext: () =>
      void toggleRoomContext({
        request: hostRef.current.request,
        currentRoomId: hostRef.current.roomId,
        readActiveRoom: () => tauriCommands.readActiveProjectRoom(),
        roomNames: () => readCachedWidgetRoomNames(readStoredSession()?.accessToken ?? null, null),
        setScope: hostRef.current.setScope,
        setShellRoomContext: (selectedRoomId) => tauriCommands.setWidgetRoomContext({ selectedRoomId }),
        refreshAll: hostRef.current.refreshAll,
      }),
  };

  const openToast = (toast: BarToast) => {
    queue.dismiss(toast.id);
    const route = toastRoutes[toast.kind];
    if (route) {
      if (inShell) tauriCommands.openMainWindowRoute({ route }).catch(() => {});
      else window.open(route, "_blank", "noopener");
      return;
    }
    if (toast.chatRoomId && inShell)
      tauriCommands
        .openWidgetWindow({ bubbleType: "chat", mode: "DEFAULT", selectedRoomId: toast.chatRoomId, windowId: "chat" })
        .catch(() => {});
  };

  return { barItems, barItemsEvents, monitors, usageSummary, todoTab, toasts, actions, openToast, dismissToast: queue.dismiss };
}

function showBrowserNotification(title: string, body: string): void {
  if (typeof Notification !== "function") return;
  const show = () => {
    try {
      new Notification(title, { body });
    } catch {
      // ignored
    }
  };
  if (Notification.permission === "granted") show();
  else if (Notification.permission === "default")
    Notification.requestPermission().then(
      (answer) => answer === "granted" && show(),
      () => {},
    );
}
