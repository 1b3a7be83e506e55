// A bubble window's surface: the parked and hidden cards, the header with its controls, the ghost
// form or the type's panel, and the resize handle.
import type { ComponentChildren, JSX } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import { PRODUCT_NAME } from "@/product";
import {
  emitWidgetDataChanged,
  notifyDataChanged,
  startWidgetWindowDragging,
  tauriCommands,
} from "@/shell/bridge";
import { nominalBubbleSize } from "../bubble-settings";
import type { WidgetBubbleMap, WidgetNotificationSignal } from "../data/load";
import type { WidgetBubbleData, WidgetItemState } from "../data/types";
import { writeWidgetAgentReplyLastReadSequence } from "../preferences";
import type { WidgetBubbleType, WidgetMode } from "../query";
import { reportBubbleSettings } from "../room-context";
import type { WidgetServiceRequest } from "../service";
import { recordWidgetUsage } from "../usage";
import { markRoomAgentRepliesRead, type AgentCommandDeps } from "../panels/agent-command";
import { AgentPanel } from "../panels/agent-panel";
import { AlertPanel } from "../panels/alert-panel";
import { GhostForm } from "../panels/ghost-form";
import { MemoPanel } from "../panels/memo-panel";
import type { PanelDeps, PanelDomain } from "../panels/panel-actions";
import type { PanelProps } from "../panels/panel-props";
import { Glyph, hasPartialIssue, TypeIcon } from "../panels/parts";
import { createResizeGesture } from "../panels/resize";
import { ResourcePanel } from "../panels/resource-panel";
import { SchedulePanel } from "../panels/schedule-panel";
import { TodoPanel } from "../panels/todo-panel";
import { changeBubbleMode, closeBubble, reopenBubble, toggleBubblePin, type BubbleWindowDeps, type BubbleWindowView } from "../panels/window-controls";
import { text, type RowActions } from "./common";
import "../panels/panels.css";

// What the page frame lends its bubble: the window-side state and the page's own effects.
export interface BubbleFrameHost {
  inShell: boolean;
  request: WidgetServiceRequest;
  roomId: string | null;
  windowId: string | null;
  mode: WidgetMode;
  alwaysOnTop: boolean;
  windowVisible: boolean;
  setMode: (mode: WidgetMode) => void;
  setAlwaysOnTop: (value: boolean) => void;
  setWindowVisible: (value: boolean) => void;
  counters: Record<string, number>;
  bump: (domain: PanelDomain) => void;
  setBubbles: (update: (old: WidgetBubbleMap) => WidgetBubbleMap) => void;
  setSignal: (signal: WidgetNotificationSignal) => void;
  applyLocally: (rowId: string, state: WidgetItemState) => void;
}

const panels: Partial<Record<WidgetBubbleType, (props: PanelProps) => JSX.Element>> = {
  todo: TodoPanel,
  schedule: SchedulePanel,
  memo: MemoPanel,
  resource: ResourcePanel,
  alert: AlertPanel,
  agent: AgentPanel,
};

const formFields = "button, input, a, textarea, select, [contenteditable='true']";
const SQUASH_MS = 320;
const TILT_DEGREES = 2.5;

const tell = (domain: PanelDomain) => {
  const name = domain === "alert" ? "notification" : domain;
  notifyDataChanged(name, { source: "desktop-widget" });
  emitWidgetDataChanged(name).catch(() => {});
};

const emptyAlertLabels = {
  compactLabel: "widget.signal.alertCount",
  compactValues: { count: 0 },
  metric: "0",
  notificationLabel: "widget.signal.noNewAlert",
  notificationValues: { count: 0 },
};

function useTilt(enabled: boolean) {
  const [tilt, setTilt] = useState({ x: 0, y: 0 });
  const frame = useRef<number | null>(null);
  const fine = useMemo(
    () =>
      typeof matchMedia === "function" &&
      matchMedia("(hover: hover) and (pointer: fine)").matches &&
      !matchMedia("(prefers-reduced-motion: reduce)").matches,
    [],
  );
  const active = enabled && fine;
  useEffect(() => {
    if (!active) setTilt({ x: 0, y: 0 });
  }, [active]);
  const onPointerMove = (event: PointerEvent) => {
    if (!active || frame.current !== null) return;
    const target = event.currentTarget as HTMLElement;
    const { clientX, clientY } = event;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      const box = target.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return;
      const dx = (clientX - box.left) / box.width - 0.5;
      const dy = (clientY - box.top) / box.height - 0.5;
      setTilt({ x: -dy * 2 * TILT_DEGREES, y: dx * 2 * TILT_DEGREES });
    });
  };
  const onPointerLeave = () => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    setTilt({ x: 0, y: 0 });
  };
  return { tilt, onPointerMove, onPointerLeave };
}

// A surface with a body of its own (the timer) passes it as body: it replaces both the panel and
// the ghost form, and the frame gives it the header, the cards and the resize handle.
export function WidgetBubbleFrame(props: { bubble: WidgetBubbleData; type: WidgetBubbleType; actions: RowActions; host: BubbleFrameHost; body?: ComponentChildren }) {
  const { bubble, type, actions, host } = props;
  const { mode, alwaysOnTop, windowVisible } = host;
  const [clickThrough, setClickThrough] = useState(false);
  const [squashed, setSquashed] = useState(false);
  const [stretch, setStretch] = useState({ x: 1, y: 1 });
  const [resizing, setResizing] = useState(false);
  const latest = useRef<BubbleWindowView>({ mode, alwaysOnTop, clickThrough, windowVisible });
  latest.current = { mode, alwaysOnTop, clickThrough, windowVisible };

  const windowDeps: BubbleWindowDeps = {
    bubbleType: type,
    windowId: host.windowId,
    roomId: host.roomId,
    commands: tauriCommands,
    reportSettings: (reported, state) => reportBubbleSettings(host.request, type, reported, state),
    recordUsage: (eventType) => recordWidgetUsage({ eventType, bubbleType: type }),
    view: () => latest.current,
    show: (change) => {
      latest.current = { ...latest.current, ...change };
      if (change.mode !== undefined) host.setMode(change.mode);
      if (change.alwaysOnTop !== undefined) host.setAlwaysOnTop(change.alwaysOnTop);
      if (change.windowVisible !== undefined) host.setWindowVisible(change.windowVisible);
      if (change.clickThrough !== undefined) setClickThrough(change.clickThrough);
    },
  };

  const panelDeps: PanelDeps = {
    request: host.request,
    recordUsage: recordWidgetUsage,
    bump: host.bump,
    tell,
    applyLocally: host.applyLocally,
  };
  const markAgentReplyRead = (chatRoomId: string, sequence: number, roomId: string) =>
    writeWidgetAgentReplyLastReadSequence(chatRoomId, sequence, roomId);
  const agent: AgentCommandDeps = {
    request: host.request,
    inShell: host.inShell,
    readLocalAgentMessages: (input) => tauriCommands.readLocalAgentMessages(input),
    storeLocalAgentMessages: (input) => tauriCommands.storeLocalAgentMessages(input),
    storeLocalAgentSuggestions: (input) => tauriCommands.storeLocalAgentSuggestions(input),
    markAgentReplyRead,
    recordUsage: recordWidgetUsage,
    bump: host.bump,
    tell,
    randomUUID: () => crypto.randomUUID(),
    now: () => new Date(),
  };

  // While this is the agent bubble with a room, each change of the agent or chat data marks the
  // room's agent replies read.
  const agentOrChat = (host.counters.agent ?? 0) + (host.counters.chat ?? 0);
  const firstCount = useRef(agentOrChat);
  useEffect(() => {
    if (type !== "agent" || !host.roomId || agentOrChat === firstCount.current) return;
    markRoomAgentRepliesRead(host.request, host.roomId, markAgentReplyRead);
  }, [agentOrChat]);

  const resize = useMemo(
    () =>
      createResizeGesture({
        bubbleType: type,
        windowId: host.windowId,
        resize: (input) => tauriCommands.resizeWidgetWindow(input),
        requestFrame: (callback) => requestAnimationFrame(callback),
        cancelFrame: (handle) => cancelAnimationFrame(handle),
        stretch: (x, y) => setStretch({ x, y }),
      }),
    [type, host.windowId],
  );
  const tilt = useTilt(windowVisible && mode === "DEFAULT" && !resizing);

  const outsideSize = host.inShell ? null : nominalBubbleSize(type, windowVisible ? mode : "MINIMIZED");
  const rootStyle = outsideSize ? { width: `${outsideSize.width}px`, height: `${outsideSize.height}px` } : { width: "100vw", height: "100vh" };
  const rootProps = {
    "data-teroa-desktop-widget": "true",
    "data-bubble": type,
    "data-mode": mode,
    class: `teroa-bubble-root teroa-bubble-${mode.toLowerCase()}`,
    style: rootStyle,
  };
  const label = text(bubble.label);

  if (mode === "MINIMIZED")
    return (
      <div {...rootProps}>
        <h1 class="teroa-visually-hidden">{PRODUCT_NAME}</h1>
        <button type="button" class="teroa-bubble-card" data-teroa-interactive="true" onClick={() => changeBubbleMode(windowDeps, "DEFAULT")}>
          <TypeIcon type={type} />
          <span class="teroa-bubble-card-title">{text(bubble.compactLabel, bubble.compactValues)}</span>
          <span class="teroa-bubble-card-note">{text(bubble.notificationLabel, bubble.notificationValues)}</span>
        </button>
      </div>
    );
  if (!windowVisible)
    return (
      <div {...rootProps}>
        <h1 class="teroa-visually-hidden">{PRODUCT_NAME}</h1>
        <button type="button" class="teroa-bubble-card" data-teroa-interactive="true" onClick={() => reopenBubble(windowDeps)}>
          <span class="teroa-bubble-card-title">{t("widget.hidden")}</span>
          <span class="teroa-bubble-card-note">{t("widget.restoreBubble", { label })}</span>
          <span class="teroa-bubble-card-note">{text(bubble.notificationLabel, bubble.notificationValues)}</span>
        </button>
      </div>
    );

  const ghost = mode === "GHOST";
  const onHeaderMouseDown = (event: MouseEvent) => {
    if (event.button !== 0) return;
    const target = event.target as Element | null;
    if (target?.closest(".teroa-bubble-controls") || target?.closest(formFields)) return;
    startWidgetWindowDragging().catch(() => {});
    setSquashed(true);
    setTimeout(() => setSquashed(false), SQUASH_MS);
  };
  const onResizeDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    (event.currentTarget as Element).setPointerCapture?.(event.pointerId);
    resize.begin(window.innerWidth, window.innerHeight, event.screenX, event.screenY);
    setResizing(true);
  };
  const onResizeEnd = () => {
    if (!resize.active) return;
    resize.end();
    setResizing(false);
  };
  const control = (name: "pin" | "minimize" | "ghost" | "translucent" | "close", pressed: boolean | undefined, onClick: () => void, glyph: Parameters<typeof Glyph>[0]["name"]) => (
    <button
      type="button"
      class="teroa-icon-button"
      data-control={name}
      aria-label={t(`widget.control.${name}`)}
      title={t(`widget.control.${name}`)}
      aria-pressed={pressed}
      onClick={onClick}
    >
      <Glyph name={glyph} />
    </button>
  );
  const Panel = panels[type];
  const transform = `perspective(900px) rotateX(${tilt.tilt.x}deg) rotateY(${tilt.tilt.y}deg) scale(${stretch.x}, ${stretch.y})`;
  const deps = { type, bubble, actions, deps: panelDeps, roomId: host.roomId, agent } satisfies PanelProps;

  return (
    <div {...rootProps}>
        <h1 class="teroa-visually-hidden">{PRODUCT_NAME}</h1>
      <section
        class={`teroa-bubble-shell${squashed ? " teroa-bubble-squash" : ""}`}
        data-accent={bubble.accent}
        data-click-through={clickThrough ? "true" : undefined}
        style={{ transform }}
        onPointerMove={tilt.onPointerMove}
        onPointerLeave={tilt.onPointerLeave}
        {...(ghost ? {} : { "data-teroa-interactive": "true" })}
      >
        <header class="teroa-bubble-header" onMouseDown={onHeaderMouseDown} {...(ghost ? { "data-teroa-interactive": "true" } : {})}>
          <div class="teroa-bubble-title" {...(alwaysOnTop ? {} : { "data-teroa-drag-region": "true" })}>
            <TypeIcon type={type} />
            <h2>{label}</h2>
            {type !== "alert" && type !== "chat" ? <span class="teroa-bubble-room">{text(bubble.roomLabel)}</span> : null}
          </div>
          <div class="teroa-bubble-controls" role="group" aria-label={t("widget.control.aria")}>
            {control("pin", alwaysOnTop, () => toggleBubblePin(windowDeps), "pin")}
            {control("minimize", undefined, () => changeBubbleMode(windowDeps, "MINIMIZED"), "minus")}
            {control("ghost", ghost, () => changeBubbleMode(windowDeps, ghost ? "DEFAULT" : "GHOST"), "ghost")}
            {control("translucent", mode === "TRANSLUCENT", () => changeBubbleMode(windowDeps, mode === "TRANSLUCENT" ? "DEFAULT" : "TRANSLUCENT"), "half")}
            {control("close", undefined, () => closeBubble(windowDeps), "close")}
          </div>
        </header>
        {!ghost && type !== "timer" && hasPartialIssue(bubble) ? <p class="teroa-bubble-sync">{t("widget.data.syncPending")}</p> : null}
        <div class="teroa-bubble-body">
          {props.body !== undefined ? (
            props.body
          ) : ghost ? (
            <GhostForm type={type} bubble={bubble} />
          ) : Panel ? (
            <Panel
              {...deps}
              emptyAlerts={() => {
                host.setSignal({ ...emptyAlertLabels, rows: [] });
                host.setBubbles((old) => ({ ...old, alert: { ...old.alert, ...emptyAlertLabels, panelBody: "widget.alert.noneNow", rows: [] } }));
              }}
            />
          ) : null}
        </div>
        {!ghost ? (
          <div
            class="teroa-bubble-resize"
            role="separator"
            aria-label={t("widget.resize.handleAria")}
            onPointerDown={onResizeDown}
            onPointerMove={(event) => resize.move(event.screenX, event.screenY)}
            onPointerUp={onResizeEnd}
            onPointerCancel={onResizeEnd}
          />
        ) : null}
      </section>
    </div>
  );
}
