// The bar window's strip: the bell with its pop label, the brand orb that opens the menu, and one
// chip per parked bubble. The nav sits at the window's bottom edge while the preview and the menu
// open above it, and at its top edge when they open below.
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { PRODUCT_NAME } from "@/product";
import type { WidgetWindowState } from "../bubble-settings";
import type { WidgetBubbleMap, WidgetNotificationSignal } from "../data/load";
import type { WidgetBubbleType } from "../query";
import { text } from "../surfaces/common";
import { BarMenu } from "./BarMenu";
import { chipAria, chipTypesOf, chipValue, countBadge, type TodoTab } from "./chips";
import { createBarDrag } from "./drag";
import type { ArrangeLayout, MonitorInfo, UsageSummary } from "./menu-model";
import { checkPreviewPlacement, type BarPlacement } from "./placement";
import { createPopTracker, POP_LABEL_MS } from "./pop-label";
import { previewContent, type PreviewTarget, type TextRef } from "./preview";
import type { BarShell } from "./shell";
import type { BarTimerPreview } from "../timer/bar-view";
import "./bar.css";

export const BAR_IDLE_MS = 8000;

export interface DesktopWidgetBubbleBarProps {
  bubbles: WidgetBubbleMap;
  hasRoomContext: boolean;
  barItems: WidgetWindowState[];
  monitors: MonitorInfo[];
  signal: WidgetNotificationSignal;
  usageSummary: UsageSummary | null;
  todoTab: TodoTab | null;
  timerLabel?: string | null;
  // What the preview shows of the timer, live.
  timerPreview?: BarTimerPreview | null;
  shell: BarShell;
  onArrangeBubbles: (layout: ArrangeLayout) => void;
  onMoveToMonitor: (monitorId: string) => void;
  onOpenMainApp: () => void;
  onOpenSettings: () => void;
  onQuit: () => void;
  onRestoreBubble: (type: WidgetBubbleType) => void;
  onToggleRoomContext: () => void;
  now?: () => Date;
}

const shown = (ref: TextRef) => (ref.plain ? ref.key : text(ref.key, ref.values));
const shownLine = (line: TextRef | TextRef[]) => (Array.isArray(line) ? line.map(shown).filter(Boolean).join(" · ") : shown(line));

export function DesktopWidgetBubbleBar(props: DesktopWidgetBubbleBarProps) {
  const { bubbles, signal, shell } = props;
  const rootRef = useRef<HTMLDivElement>(null);
  const navRef = useRef<HTMLElement>(null);
  const [placement, setPlacement] = useState<BarPlacement>("above");
  const placementRef = useRef(placement);
  placementRef.current = placement;
  const [menuOpen, setMenuOpen] = useState(false);
  const [preview, setPreview] = useState<PreviewTarget | null>(null);
  // A new object per rise, so that a rise showing the same notice again restarts its time too.
  const [pop, setPop] = useState<{ label: string } | null>(null);
  const popLabel = pop?.label ?? null;
  const [idle, setIdle] = useState(false);

  const adopt = (next: BarPlacement) => {
    placementRef.current = next;
    setPlacement(next);
  };
  const checkPlacement = () =>
    checkPreviewPlacement({
      readMonitorState: shell.readMonitorState,
      measure: () => {
        const root = rootRef.current;
        const nav = navRef.current;
        if (!root || !nav) return null;
        const rootBox = root.getBoundingClientRect();
        const navBox = nav.getBoundingClientRect();
        return { navOffset: navBox.top - rootBox.top, navHeight: navBox.height, rootHeight: rootBox.height };
      },
      current: () => placementRef.current,
      adopt,
      send: shell.setPreviewPlacement,
      devicePixelRatio: () => window.devicePixelRatio,
    });

  useEffect(() => {
    checkPlacement();
  }, []);

  const drag = useMemo(
    () =>
      createBarDrag({
        requestFrame: shell.requestFrame,
        notifyDragStarted: shell.notifyDragStarted,
        dragStep: shell.dragStep,
        adoptPlacement: adopt,
        onDragEnd: () => void checkPlacement(),
      }),
    [shell],
  );

  // The pop label: the newest notice, when the unread count rises. Its time runs from when it
  // showed, so a reload of the notices meanwhile does not keep it up.
  const pops = useRef(createPopTracker());
  useEffect(() => {
    const label = pops.current.next(signal);
    if (label) setPop({ label });
  }, [signal]);
  useEffect(() => {
    if (pop === null) return;
    const timer = setTimeout(() => setPop(null), POP_LABEL_MS);
    return () => clearTimeout(timer);
  }, [pop]);

  // The idle look, restarted by activity inside the bar and by anything shown or hidden.
  const [activity, setActivity] = useState(0);
  const busy = menuOpen || preview !== null || popLabel !== null;
  useEffect(() => {
    setIdle(false);
    if (busy) return;
    const timer = setTimeout(() => setIdle(true), BAR_IDLE_MS);
    return () => clearTimeout(timer);
  }, [activity, busy]);
  const touched = () => setActivity((count) => count + 1);

  const showPreview = (target: PreviewTarget) => {
    checkPlacement();
    setPreview(target);
  };
  const hidePreview = (target: PreviewTarget) => setPreview((current) => (current === target ? null : current));
  const previewHandlers = (target: PreviewTarget) => ({
    onMouseEnter: () => showPreview(target),
    onMouseLeave: () => hidePreview(target),
    onFocus: () => showPreview(target),
    onBlur: () => hidePreview(target),
  });

  const openBell = () => {
    setMenuOpen(false);
    setPop(null);
    props.onRestoreBubble("alert");
  };
  const onOrb = async () => {
    setPop(null);
    setPreview(null);
    if (menuOpen) {
      setMenuOpen(false);
      return;
    }
    await checkPlacement();
    setMenuOpen(true);
  };

  const now = props.now?.() ?? new Date();
  const chips = chipTypesOf(props.barItems).map((type) => {
    const value = chipValue(type, bubbles[type], { todoTab: props.todoTab, now, timerLabel: props.timerLabel });
    return { type, value, aria: chipAria(type, bubbles[type], value) };
  });
  // A chip that left the bar (its bubble opened) takes its preview with it: the pointer never
  // leaves an element that is gone.
  const previewGone = preview !== null && preview !== "bell" && !chips.some((chip) => chip.type === preview);
  useEffect(() => {
    if (previewGone) setPreview(null);
  }, [previewGone]);
  const bellBadge = countBadge(signal.metric);
  const content = preview && !previewGone ? previewContent(preview, bubbles, signal, props.todoTab, props.timerPreview ?? null) : null;

  const swallowed = (event: Event) => {
    if (!drag.swallowClick()) return false;
    event.preventDefault();
    event.stopPropagation();
    return true;
  };

  return (
    <div
      ref={rootRef}
      class="teroa-bar-root"
      data-placement={placement}
      onPointerMove={touched}
      onPointerDown={touched}
      onFocusIn={touched}
      onKeyDown={touched}
    >
      <nav
        ref={navRef}
        class={`teroa-bar-nav${idle ? " is-idle" : ""}`}
        data-teroa-interactive="true"
        aria-label={PRODUCT_NAME}
        onPointerDown={(event) => rootRef.current && navRef.current && drag.pointerDown(event, rootRef.current, navRef.current)}
        onPointerMove={(event) => drag.pointerMove(event)}
        onPointerUp={(event) => drag.pointerUp(event)}
        onPointerCancel={(event) => drag.pointerUp(event)}
        onClickCapture={(event) => swallowed(event)}
      >
        <span class="teroa-bar-bell-wrap">
          <button
            type="button"
            class="teroa-bar-bell"
            data-bubble="alert"
            aria-label={text(signal.notificationLabel, signal.notificationValues)}
            onClick={openBell}
            {...previewHandlers("bell")}
          >
            <BellIcon />
            {bellBadge ? <span class="teroa-bar-badge">{bellBadge}</span> : null}
          </button>
          {popLabel ? (
            <button type="button" class="teroa-bar-pop" aria-label={text("widget.bar.notificationPopAria")} onClick={openBell}>
              {text(popLabel)}
            </button>
          ) : null}
        </span>
        <button
          type="button"
          class="teroa-bar-orb"
          aria-label={text("widget.menu.openAria")}
          title={text("widget.menu.openAria")}
          aria-expanded={menuOpen}
          onClick={onOrb}
        >
          <img src="/brand/icon-app.svg" alt="" draggable={false} />
        </button>
        <span class="teroa-bar-divider" aria-hidden="true" />
        {chips.map((chip) => (
          <button
            type="button"
            key={chip.type}
            class="teroa-bar-chip"
            data-bubble={chip.type}
            data-accent={bubbles[chip.type].accent}
            aria-label={text(chip.aria.key, chip.aria.values)}
            onClick={() => props.onRestoreBubble(chip.type)}
            {...previewHandlers(chip.type)}
          >
            <span class="teroa-bar-chip-kind">{text(`widget.kind.${chip.type}`)}</span>
            {chip.value !== null ? <span class="teroa-bar-chip-value">{chip.value}</span> : null}
          </button>
        ))}
      </nav>
      {content && !menuOpen ? (
        <div class="teroa-bar-preview" role="status" aria-label={text("widget.bar.previewAria")} data-teroa-interactive="true">
          <p class="teroa-bar-preview-label">{shown(content.label)}</p>
          <p class="teroa-bar-preview-headline">{shown(content.headline)}</p>
          <p class="teroa-bar-preview-subline">{shownLine(content.subline)}</p>
          <ul>
            {content.rows.map((row) => (
              <li key={row.id}>
                <span class="teroa-bar-preview-row-label">{text(row.label)}</span>
                {row.detail ? <span class="teroa-bar-preview-row-detail">{row.detail}</span> : null}
                {row.status ? <span class="teroa-bar-preview-row-status">{text(row.status)}</span> : null}
              </li>
            ))}
            {content.more ? <li class="teroa-bar-preview-more">…</li> : null}
          </ul>
        </div>
      ) : null}
      {menuOpen ? (
        <BarMenu
          hasRoomContext={props.hasRoomContext}
          monitors={props.monitors}
          usageSummary={props.usageSummary}
          close={() => setMenuOpen(false)}
          onArrangeBubbles={props.onArrangeBubbles}
          onMoveToMonitor={props.onMoveToMonitor}
          onOpenMainApp={props.onOpenMainApp}
          onOpenSettings={props.onOpenSettings}
          onQuit={props.onQuit}
          onRestoreBubble={props.onRestoreBubble}
          onToggleRoomContext={props.onToggleRoomContext}
        />
      ) : null}
    </div>
  );
}

function BellIcon() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <path
        fill="currentColor"
        d="M12 22a2.5 2.5 0 0 0 2.45-2h-4.9A2.5 2.5 0 0 0 12 22Zm7-6V11a7 7 0 0 0-5.5-6.84V3.5a1.5 1.5 0 0 0-3 0v.66A7 7 0 0 0 5 11v5l-2 2v1h18v-1l-2-2Z"
      />
    </svg>
  );
}
