// The page every widget window loads: reads its query, checks the sign-in, tells the shell it is
// ready, keeps its window state in line with the shell's, reports where it catches the pointer and
// keeps its data fresh. The surfaces themselves only render what it holds.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import {
  emitWidgetDataChanged,
  isRecoveredLoad,
  isTauriRuntime,
  listenWidgetDataChanged,
  listenWidgetRoomContextChanged,
  listenWidgetWindowStateChanged,
  notifyDataChanged,
  setWidgetWindowDragLocked,
  tauriCommands,
  type Unsubscribe,
} from "@/shell/bridge";
import { getApiBaseUrl } from "@/config/build-settings";
import { exportGeneratedDocument } from "@/service/document-export";
import type { WidgetWindowState } from "./bubble-settings";
import { runWidgetDataLoad, loadingSignal, failedSignal, type WidgetBubbleMap, type WidgetNotificationSignal } from "./data/load";
import { createNotificationMemory } from "./data/notifications";
import { changeRowItemState, downloadRow, handOffRow } from "./data/row-actions";
import { readCachedWidgetRoomNames, writeCachedWidgetRoomNames } from "./data/summary";
import { loadingBubble, widgetPreviewBubbles, type WidgetItemState } from "./data/types";
import { applyItemStates, type ItemStateMap } from "./data/item-states";
import { startInteractiveRectReporting } from "./interactive-rects";
import { DEFAULT_STARTUP_PROFILE, readStartupProfileName, widgetDisplayProfile, type StartupProfileName } from "./profile";
import {
  currentRoomOf,
  desktopWidgetBubbleTypes,
  isWidgetBubbleType,
  parseWidgetQuery,
  scopeFromRoomId,
  type WidgetMode,
  type WidgetQuery,
  type WidgetScope,
} from "./query";
import { createDataChangedBatcher, createRefreshThrottle, widgetRefreshDomains, type WidgetRefreshDomain } from "./refresh-schedule";
import { adoptRoomFromShell, openTauriChatWidget, reportBubbleSettings } from "./room-context";
import { defaultWidgetServiceRequest, type WidgetServiceRequest } from "./service";
import { lookUpSession, lookUpSessionWithRetries } from "@/session/restore";
import { listenAuthSessionChanges } from "@/session/session-store";
import { readStoredSession, type StoredSessionView } from "./session";
import { checkWidgetSignIn } from "./sign-in-check";
import { recordWidgetUsage } from "./usage";
import { useFollowedLocale } from "./bar/use-locale";
import { WidgetBarFrame, type BarHost } from "./surfaces/bar-frame";
import { WidgetBubbleFrame } from "./surfaces/bubble-frame";
import { type RowActions } from "./surfaces/common";
import { WidgetMenuFrame } from "./surfaces/menu-frame";
import { WidgetCallWatch, WidgetChatFrame } from "./surfaces/chat-frame";
import { WidgetTimerFrame } from "./surfaces/timer-frame";

export interface DesktopWidgetPageProps {
  // The app's service client; the stand-in otherwise.
  request?: WidgetServiceRequest;
  findSession?: () => Promise<StoredSessionView | null>;
  search?: string;
}

type SignIn = "checking" | "signed-in" | "signed-out";

const surfaceStyle: Record<string, string> = {
  background: "transparent",
  margin: "0",
  minHeight: "0",
  overflow: "hidden",
  width: "100%",
  height: "100%",
};

function useWidgetSurfaceStyling() {
  useLayoutEffect(() => {
    const elements = [document.documentElement, document.body];
    const saved = elements.map((element) => ({
      attribute: element.getAttribute("data-teroa-surface"),
      style: Object.fromEntries([...Object.keys(surfaceStyle), "display"].map((name) => [name, element.style.getPropertyValue(kebab(name))])),
    }));
    for (const element of elements) {
      element.setAttribute("data-teroa-surface", "desktop-widget");
      for (const [name, value] of Object.entries(surfaceStyle)) element.style.setProperty(kebab(name), value);
    }
    document.body.style.setProperty("display", "grid");
    return () => {
      elements.forEach((element, index) => {
        const before = saved[index];
        if (before.attribute === null) element.removeAttribute("data-teroa-surface");
        else element.setAttribute("data-teroa-surface", before.attribute);
        for (const [name, value] of Object.entries(before.style)) element.style.setProperty(kebab(name), value);
      });
    };
  }, []);
}

function kebab(name: string): string {
  return name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

const initialCounters = (): Record<WidgetRefreshDomain | "refresh", number> =>
  Object.fromEntries([...widgetRefreshDomains, "refresh"].map((name) => [name, 0])) as Record<WidgetRefreshDomain | "refresh", number>;

function applyStatesToAll(bubbles: WidgetBubbleMap, states: ItemStateMap): WidgetBubbleMap {
  return Object.fromEntries(Object.entries(bubbles).map(([type, record]) => [type, applyItemStates(record, states)])) as unknown as WidgetBubbleMap;
}

function initialBubbles(windowsProfile: boolean): WidgetBubbleMap {
  return Object.fromEntries(desktopWidgetBubbleTypes.map((type) => [type, loadingBubble(type, windowsProfile)])) as WidgetBubbleMap;
}

export function DesktopWidgetPage(props: DesktopWidgetPageProps) {
  const request = props.request ?? defaultWidgetServiceRequest;
  const inShell = isTauriRuntime();
  // Brought back after its web process ended, the window is as the user left it: its address still
  // names the mode and the room it opened with, the shell's state names those it has now.
  const recovered = useMemo(() => inShell && isRecoveredLoad(), []);
  const query: WidgetQuery = useMemo(() => parseWidgetQuery(props.search ?? window.location.search), [props.search]);
  const key = query.bubble;
  const isBubbleWindow = isWidgetBubbleType(key);

  const [mounted, setMounted] = useState(false);
  const [profileName, setProfileName] = useState<StartupProfileName>(DEFAULT_STARTUP_PROFILE);
  // Outside the shell there is no stored profile to wait for.
  const [profileRead, setProfileRead] = useState(!inShell);
  const profile = widgetDisplayProfile(profileName);
  const windowsProfile = inShell && profileName === "windows";
  const [signIn, setSignIn] = useState<SignIn>(inShell ? "checking" : "signed-in");
  const [mode, setMode] = useState<WidgetMode>("DEFAULT");
  const [alwaysOnTop, setAlwaysOnTop] = useState(true);
  const [windowVisible, setWindowVisible] = useState(true);
  const [scope, setScope] = useState<WidgetScope | null>(query.roomId !== null ? scopeFromRoomId(query.roomId) : null);
  const [counters, setCounters] = useState(initialCounters);
  const [bubbles, setBubbles] = useState<WidgetBubbleMap>(() =>
    inShell ? initialBubbles(true) : (structuredClone(widgetPreviewBubbles) as WidgetBubbleMap),
  );
  const [signal, setSignal] = useState<WidgetNotificationSignal>(loadingSignal);
  const [overrides, setOverrides] = useState<ItemStateMap>({});
  const [user, setUser] = useState<{ id: string | null; teroaId: string | null } | null>(null);
  const [barFull, setBarFull] = useState(false);
  const completedRuns = useRef(0);
  const memory = useRef(createNotificationMemory());
  const latest = useRef({ bubbles, signal });
  latest.current = { bubbles, signal };
  const signedIn = signIn === "signed-in";
  const roomId = currentRoomOf(scope, query);

  const throttle = useRef<ReturnType<typeof createRefreshThrottle> | null>(null);
  const bump = (name: WidgetRefreshDomain | "refresh") => setCounters((old) => ({ ...old, [name]: old[name] + 1 }));
  useEffect(() => {
    throttle.current = createRefreshThrottle(windowsProfile ? profile.displayRefreshThrottleMs : 0, () => bump("refresh"));
    return () => throttle.current?.cancel();
  }, [windowsProfile, profile.displayRefreshThrottleMs]);
  const refresh = () => throttle.current?.request();

  useWidgetSurfaceStyling();
  useFollowedLocale();
  useEffect(() => setMounted(true), []);

  // The profile, once.
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    readStartupProfileName().then((name) => {
      if (!live) return;
      setProfileName(name);
      setProfileRead(true);
      // The loading look of a profile other than the default one; no data load has run before this.
      if (name !== DEFAULT_STARTUP_PROFILE) setBubbles(initialBubbles(false));
    });
    return () => {
      live = false;
    };
  }, []);

  // The sign-in check, at start and on every session change; only the latest run counts.
  const profileRef = useRef(windowsProfile);
  profileRef.current = windowsProfile;
  useEffect(() => {
    if (!inShell) return;
    let run = 0;
    let live = true;
    // At start the shell may not have handed the session over yet, so an empty look is repeated;
    // after a change the session's own news counts, and a window whose session is gone closes at once.
    const check = async (afterChange: boolean) => {
      const mine = ++run;
      setSignIn("checking");
      const answer = await checkWidgetSignIn({
        findSession: props.findSession ?? (() => (afterChange ? lookUpSession() : lookUpSessionWithRetries())),
        request,
        windowsProfile: profileRef.current,
      });
      if (!live || mine !== run) return;
      setSignIn(answer ? "signed-in" : "signed-out");
      if (!answer) tauriCommands.closeWidgetWindow({ bubbleType: key, windowId: query.windowId }).catch(() => {});
    };
    check(false);
    const stopListening = listenAuthSessionChanges(() => check(true));
    return () => {
      live = false;
      stopListening();
    };
  }, []);

  // Readiness: once mounted, and once signed in; a failed call is sent again on the next render.
  const readySent = useRef({ surface: false, signedIn: false });
  useEffect(() => {
    if (!inShell || !mounted) return;
    if (!readySent.current.surface) {
      readySent.current.surface = true;
      tauriCommands.appReady({ surfaceReadyOnly: true }).catch(() => (readySent.current.surface = false));
    }
    if (signedIn && !readySent.current.signedIn) {
      readySent.current.signedIn = true;
      tauriCommands
        .appReady({ qaAllWidgets: query.qaAllWidgets, selectedRoomId: roomId })
        .catch(() => (readySent.current.signedIn = false));
    }
  });

  // Who the user is, for the chat bubble.
  useEffect(() => {
    if (!signedIn || key === "menu" || !inShell) return;
    let live = true;
    request("GET", "/api/me").then(
      (me) => {
        const record = (me ?? {}) as { id?: unknown; teroaId?: unknown };
        if (live) setUser({ id: record.id ? String(record.id) : null, teroaId: record.teroaId ? String(record.teroaId) : null });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [signedIn]);

  // Window-state sync of bubble windows.
  const takeState = (state: WidgetWindowState | null) => {
    if (!state || state.activeBubble !== key) return;
    if (typeof state.mode === "string") setMode(state.mode as WidgetMode);
    if (typeof state.alwaysOnTop === "boolean") setAlwaysOnTop(state.alwaysOnTop);
    if (typeof state.windowVisible === "boolean") setWindowVisible(state.windowVisible);
  };
  useEffect(() => {
    if (!inShell || !signedIn || !isBubbleWindow) return;
    let live = true;
    let unlisten: Unsubscribe | null = null;
    const sync = async () => {
      await new Promise((done) => setTimeout(done, 0));
      if (!live) return;
      if (!recovered) setMode(query.mode);
      try {
        let state = (await tauriCommands.getWidgetWindowState({ bubbleType: key, windowId: query.windowId })) as WidgetWindowState | null;
        if (state && state.mode !== query.mode && !recovered) {
          state = (await tauriCommands.setWidgetWindowMode({
            bubbleType: key,
            clearSelectedRoomId: roomId === null,
            mode: query.mode,
            selectedRoomId: roomId,
            windowId: query.windowId,
          })) as WidgetWindowState | null;
          reportBubbleSettings(request, key, query.mode, state);
        }
        if (live) takeState(state);
      } catch {
        // keeps the query's state
      }
    };
    sync();
    listenWidgetWindowStateChanged((state) => live && takeState(state)).then(
      (remove) => (live ? (unlisten = remove) : remove()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [signedIn]);
  useEffect(() => {
    if (isBubbleWindow) setWidgetWindowDragLocked(alwaysOnTop);
  }, [alwaysOnTop]);
  useEffect(() => {
    if (!inShell || !signedIn || !recovered) return;
    let live = true;
    tauriCommands.getWidgetWindowState({ bubbleType: key, windowId: query.windowId }).then(
      (state) => {
        const kept = state as WidgetWindowState | null;
        if (!live || !kept || kept.activeBubble !== key) return;
        const next = scopeFromRoomId(kept.selectedRoomId);
        setScope((old) => (old && old.mode === next.mode && old.selectedRoomId === next.selectedRoomId ? old : next));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [signedIn]);

  // Rectangles for click-through, while signed in and visible.
  useEffect(() => {
    if (!inShell || !signedIn || !windowVisible) return;
    return startInteractiveRectReporting({
      send: (rects) => tauriCommands.setWidgetInteractiveRects({ rects }),
      notifyPointerSeen: () => tauriCommands.notifyWidgetPointerSeen(),
    });
  }, [signedIn, windowVisible]);

  // Data changes from other windows, the room context, focus, start retries and the context poll.
  useEffect(() => {
    if (!inShell || !signedIn) return;
    let live = true;
    const removers: Unsubscribe[] = [];
    const keep = (promise: Promise<Unsubscribe>) => promise.then((remove) => (live ? removers.push(remove) : remove()), () => {});
    const batcher = createDataChangedBatcher((target) => (target === "refresh" ? refresh() : bump(target)));
    if (key !== "menu") keep(listenWidgetDataChanged((payload) => batcher.add(String(payload?.domain ?? ""))));
    keep(
      listenWidgetRoomContextChanged((context) => {
        const next = scopeFromRoomId(context?.selectedRoomId);
        void adoptRoomFromShell(next.selectedRoomId);
        setScope(next);
        setCounters((old) => Object.fromEntries(Object.entries(old).map(([name, value]) => [name, value + 1])) as typeof old);
        refresh();
      }),
    );
    const timers: ReturnType<typeof setTimeout>[] = [];
    let lastFocusRefresh = -Infinity;
    const onFocus = () => {
      if (document.visibilityState === "hidden" || Date.now() - lastFocusRefresh < 1500) return;
      lastFocusRefresh = Date.now();
      refresh();
    };
    if (key !== "menu") {
      window.addEventListener("focus", onFocus);
      document.addEventListener("visibilitychange", onFocus);
      for (const delay of [800, 2400, 5000])
        timers.push(setTimeout(() => completedRuns.current === 0 && refresh(), delay));
    }
    let poll: ReturnType<typeof setInterval> | null = null;
    if (isBubbleWindow) {
      poll = setInterval(async () => {
        const limit = windowsProfile ? profile.displayRequestTimeoutMs : 0;
        const read = request("GET", "/api/widget/context").catch(() => null);
        const context = (await (limit > 0 ? Promise.race([read, new Promise((done) => setTimeout(() => done(null), limit))]) : read)) as {
          selectedRoomId?: unknown;
          mode?: unknown;
        } | null;
        if (!live || !context) return;
        const next = scopeFromRoomId(context.selectedRoomId);
        setScope((old) => (old && old.mode === next.mode && old.selectedRoomId === next.selectedRoomId ? old : next));
      }, profile.widgetContextRefreshIntervalMs);
    }
    return () => {
      live = false;
      batcher.cancel();
      removers.forEach((remove) => remove());
      timers.forEach(clearTimeout);
      if (poll) clearInterval(poll);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
    };
  }, [signedIn, windowsProfile]);

  // The bar's full display, once signed in and visible. Its delay is the stored profile's: timed
  // under the default one while the profile is still being read, it could allow the full display
  // before the stored profile's first display had run.
  useEffect(() => {
    if (key !== "bar" || !signedIn || !windowVisible || !profileRead || barFull) return;
    if (!(inShell && profile.deferBarFullDisplayUntilAfterFirstPaint)) {
      setBarFull(true);
      return;
    }
    const timer = setTimeout(() => setBarFull(true), profile.deferredBarFullDisplayDelayMs);
    return () => clearTimeout(timer);
  }, [signedIn, windowVisible, profileRead, profileName]);

  // The data load: a newer run cancels the older one's effects. It waits for the stored profile:
  // a run under the default one would read with its time limits and first pages, and its result
  // (or the cached summary it fell back on) would race the run the profile's answer starts.
  const runNumber = useRef(0);
  useEffect(() => {
    if (!inShell || !signedIn || !profileRead || key === "menu") return;
    const mine = ++runNumber.current;
    const isCurrent = () => runNumber.current === mine;
    const accessToken = readStoredSession()?.accessToken ?? null;
    const hasCompletedRun = completedRuns.current > 0;
    runWidgetDataLoad(
      {
        surface: key === "bar" ? "bar" : key,
        inShell,
        profile,
        roomId,
        scope,
        hasCompletedRun,
        barFullDisplayAllowed: barFull,
        currentUserId: user?.id ?? null,
        accessToken,
        overrides,
        previous: hasCompletedRun ? latest.current : null,
      },
      {
        request,
        memory: memory.current,
        recordUsage: (eventType) => recordWidgetUsage({ eventType, bubbleType: "bar" }),
        readCachedRoomNames: (room) => readCachedWidgetRoomNames(accessToken, room),
        writeCachedRoomNames: (names, room) => writeCachedWidgetRoomNames(names, accessToken, room),
        onInterim: (interim) => isCurrent() && completedRuns.current === 0 && setBubbles(interim),
        isCurrent,
      },
    ).then(
      (result) => {
        if (!isCurrent()) return;
        completedRuns.current += 1;
        setBubbles(result.bubbles);
        setSignal(result.signal);
        if (result.scope && (!scope || result.scope.selectedRoomId !== scope.selectedRoomId || result.scope.mode !== scope.mode))
          setScope(result.scope);
        result.lateStates?.then((states) => {
          if (!isCurrent() || Object.keys(states).length === 0) return;
          setBubbles((old) => applyStatesToAll(old, { ...states, ...overrides }));
        });
        if (result.followUpRefreshMs > 0) setTimeout(() => isCurrent() && refresh(), result.followUpRefreshMs);
      },
      () => {
        if (!isCurrent() || completedRuns.current > 0) return;
        setSignal(failedSignal);
        setBubbles((old) =>
          Object.fromEntries(
            Object.entries(old).map(([type, record]) => [
              type,
              { ...record, compactLabel: "widget.data.loadIssueCompact", metric: "!", notificationLabel: "widget.data.loadIssue", panelBody: "widget.data.loadIssueBody", rows: [] },
            ]),
          ) as unknown as WidgetBubbleMap,
        );
      },
    );
  }, [signedIn, profileRead, key, roomId, ...Object.values(counters), user?.id, overrides, barFull, profileName]);

  if (!mounted || (inShell && !signedIn)) return null;

  const announce = (domain: "notification" | "todo" | "agent") => {
    bump(domain === "notification" ? "alert" : domain);
    notifyDataChanged(domain, { source: "desktop-widget" });
    emitWidgetDataChanged(domain).catch(() => {});
  };
  const applyLocally = (rowId: string, state: WidgetItemState) => {
    setBubbles((old) => applyStatesToAll(old, { [rowId]: state }));
    setOverrides((old) => {
      const next = { ...old };
      if (state === "VISIBLE") delete next[rowId];
      else next[rowId] = state;
      return next;
    });
  };
  const actions: RowActions = {
    open: (type, row) =>
      handOffRow(
        {
          inShell,
          currentRoomId: roomId,
          openChatWidget: (options) => openTauriChatWidget(request, options),
          openMainWindowRoute: (route) => tauriCommands.openMainWindowRoute({ route }),
          openInBrowserTab: (url) => window.open(url, "_blank", "noopener"),
          recordUsage: recordWidgetUsage,
        },
        type,
        row,
      ).catch(() => {}),
    setState: (type, row, state) =>
      changeRowItemState({ request, recordUsage: recordWidgetUsage, announce, applyLocally }, type, row, state).catch(() => {}),
    download: (row) =>
      downloadRow(
        {
          inShell,
          serviceBaseUrl: getApiBaseUrl(),
          request,
          exportGeneratedDocument,
          openExternalUrl: (url) => tauriCommands.openExternalUrl(url),
          openInBrowserTab: (url) => window.open(url, "_blank", "noopener"),
          recordUsage: recordWidgetUsage,
        },
        row,
      ).catch(() => {}),
  };

  const barHost: BarHost = {
    request,
    inShell,
    roomId,
    windowsProfile,
    profile,
    chatCounter: counters.chat,
    setScope,
    refresh,
    countAlert: () => bump("alert"),
    refreshAll: () => {
      setCounters((old) => Object.fromEntries(Object.entries(old).map(([name, value]) => [name, value + 1])) as typeof old);
      refresh();
    },
  };
  if (key === "bar")
    return (
      <>
        <WidgetCallWatch request={request} user={user} />
        <WidgetBarFrame bubbles={bubbles} signal={signal} host={barHost} />
      </>
    );
  if (key === "menu") return <WidgetMenuFrame host={barHost} />;
  const host = { inShell, request, roomId, windowId: query.windowId, mode, alwaysOnTop, windowVisible, setMode, setAlwaysOnTop, setWindowVisible, counters, bump, setBubbles, setSignal, applyLocally };
  if (key === "chat")
    return <WidgetChatFrame bubble={bubbles.chat} host={host} actions={actions} request={request} user={user} roomId={roomId} windowId={query.windowId} />;
  if (key === "timer") return <WidgetTimerFrame request={request} roomId={roomId} host={host} actions={actions} live={inShell} />;
  return <WidgetBubbleFrame bubble={bubbles[key]} type={key} actions={actions} host={host} />;
}

export type { RowActions };
