// Pieces every panel shares: segmented tabs, the empty state, row controls, row titles, the
// confirmation dialog and the type icons.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { t } from "@/i18n/messages";
import type { WidgetBubbleData, WidgetBubbleRow, WidgetItemState } from "../data/types";
import type { WidgetBubbleType } from "../query";
import type { RowActions } from "../surfaces/common";

export function hasPartialIssue(bubble: WidgetBubbleData): boolean {
  return bubble.notificationLabel === "widget.data.partialIssue" || bubble.panelBody === "widget.data.partialIssueBody";
}

export function Tabs<T extends string>(props: {
  label: string;
  tabs: { id: T; text: string; disabled?: boolean }[];
  value: T;
  onChange: (id: T) => void;
}) {
  const list = useRef<HTMLDivElement>(null);
  const choose = (id: T) => {
    props.onChange(id);
    list.current?.querySelector<HTMLButtonElement>(`[data-tab="${id}"]`)?.focus();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const open = props.tabs.filter((tab) => !tab.disabled);
    const at = open.findIndex((tab) => tab.id === props.value);
    const step = event.key === "ArrowRight" ? 1 : -1;
    choose(open[(at + step + open.length) % open.length].id);
  };
  return (
    <div class="teroa-bubble-tabs" role="tablist" aria-label={props.label} ref={list} onKeyDown={onKeyDown}>
      {props.tabs.map((tab) => (
        <button
          type="button"
          role="tab"
          key={tab.id}
          data-tab={tab.id}
          aria-selected={tab.id === props.value}
          tabIndex={tab.id === props.value ? 0 : -1}
          disabled={tab.disabled}
          onClick={() => props.onChange(tab.id)}
        >
          {tab.text}
        </button>
      ))}
    </div>
  );
}

export function emptyText(type: WidgetBubbleType, bubble: WidgetBubbleData): string {
  if (hasPartialIssue(bubble)) return t("widget.data.emptyItems");
  return t(`widget.empty.${type}`).split(" - ")[0];
}

export function EmptyState(props: { type: WidgetBubbleType; bubble: WidgetBubbleData; text?: string }) {
  return (
    <div class="teroa-bubble-empty" data-empty={props.type}>
      <TypeIcon type={props.type} />
      <p>{props.text ?? emptyText(props.type, props.bubble)}</p>
    </div>
  );
}

export function RowTitle(props: { type: WidgetBubbleType; row: WidgetBubbleRow; actions: RowActions; class?: string; title?: string }) {
  const { row } = props;
  const label = t(row.label);
  if (!row.handoffUrl)
    return (
      <span class={props.class} title={props.title}>
        {label}
      </span>
    );
  return (
    <a
      class={props.class}
      href={row.handoffUrl}
      title={props.title}
      onClick={(event) => {
        event.preventDefault();
        props.actions.open(props.type, row);
      }}
    >
      {label}
    </a>
  );
}

export type RowControl = "confirm" | "pin" | "hide";

export function RowControls(props: { type: WidgetBubbleType; row: WidgetBubbleRow; actions: RowActions; controls: RowControl[] }) {
  const { row, type, actions } = props;
  const set = (state: WidgetItemState) => actions.setState(type, row, state);
  return (
    <span class="teroa-bubble-row-controls">
      {props.controls.includes("confirm") ? (
        <button type="button" class="teroa-icon-button" aria-label={t("widget.item.confirm")} title={t("widget.item.confirm")} onClick={() => set("CONFIRMED")}>
          <Glyph name="check" />
        </button>
      ) : null}
      {props.controls.includes("pin") ? (
        <button
          type="button"
          class="teroa-icon-button"
          aria-label={t(row.pinned ? "widget.item.unpin" : "widget.item.pin")}
          title={t(row.pinned ? "widget.item.unpin" : "widget.item.pin")}
          aria-pressed={!!row.pinned}
          onClick={() => set(row.pinned ? "VISIBLE" : "PINNED")}
        >
          <Glyph name="pin" />
        </button>
      ) : null}
      {props.controls.includes("hide") ? (
        <button type="button" class="teroa-icon-button" aria-label={t("widget.item.hide")} title={t("widget.item.hide")} onClick={() => set("HIDDEN")}>
          <Glyph name="close" />
        </button>
      ) : null}
    </span>
  );
}

export function ConfirmDialog(props: { message: string; onAnswer: (yes: boolean) => void }) {
  return (
    <div class="teroa-bubble-dialog-backdrop">
      <div class="teroa-bubble-dialog" role="alertdialog" aria-modal="true" aria-label={props.message}>
        <p>{props.message}</p>
        <div class="teroa-bubble-dialog-actions">
          <button type="button" class="teroa-bubble-secondary" onClick={() => props.onAnswer(false)}>
            {t("widget.confirm.no")}
          </button>
          <button type="button" class="teroa-bubble-danger" onClick={() => props.onAnswer(true)} autoFocus>
            {t("widget.confirm.yes")}
          </button>
        </div>
      </div>
    </div>
  );
}

const iconPaths: Record<WidgetBubbleType, string> = {
  todo: "M4 12l5 5L20 6",
  schedule: "M4 6h16v14H4zM4 10h16M8 3v5M16 3v5",
  timer: "M12 7v5l3 2M12 3a9 9 0 100 18 9 9 0 000-18z",
  resource: "M6 3h8l4 4v14H6zM14 3v4h4",
  memo: "M5 4h14v16H5zM8 9h8M8 13h8M8 17h5",
  chat: "M4 5h16v11H9l-5 4z",
  agent: "M12 3l2.5 5.5L20 11l-5.5 2.5L12 19l-2.5-5.5L4 11l5.5-2.5z",
  alert: "M6 16V11a6 6 0 0112 0v5l2 2H4zM10 20h4",
};

export function TypeIcon(props: { type: WidgetBubbleType }) {
  return (
    <svg class="teroa-bubble-icon" viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" data-icon={props.type}>
      <path d={iconPaths[props.type]} fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

export function Section(props: { title: string | null; children: ComponentChildren }) {
  return (
    <section class="teroa-bubble-section">
      {props.title ? <h3>{props.title}</h3> : null}
      {props.children}
    </section>
  );
}

const glyphPaths = {
  check: "M5 12l4 4L19 7",
  pencil: "M4 20h4L19 9l-4-4L4 16zM13 7l4 4",
  trash: "M5 7h14M10 7V4h4v3M7 7l1 13h8l1-13",
  pin: "M9 4h6l-1 6 3 3H7l3-3zM12 13v7",
  close: "M6 6l12 12M18 6L6 18",
  minus: "M5 12h14",
  ghost: "M6 20V10a6 6 0 0112 0v10l-3-2-3 2-3-2zM10 10v1M14 10v1",
  half: "M12 3a9 9 0 100 18z M12 3a9 9 0 110 18",
  download: "M12 4v11M7 10l5 5 5-5M5 20h14",
  open: "M14 4h6v6M20 4l-9 9M18 14v6H4V6h6",
  left: "M15 6l-6 6 6 6",
  right: "M9 6l6 6-6 6",
  send: "M4 12l16-8-6 16-2-6z",
  file: "M6 3h8l4 4v14H6zM14 3v4h4",
} as const;

export function Glyph(props: { name: keyof typeof glyphPaths; size?: number }) {
  const size = props.size ?? 14;
  return (
    <svg viewBox="0 0 24 24" width={size} height={size} aria-hidden="true" class="teroa-glyph">
      <path d={glyphPaths[props.name]} fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}
