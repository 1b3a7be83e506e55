// The ghost form: only the essentials, and the window size the content asks for.
import { useEffect, useRef } from "preact/hooks";
import { t } from "@/i18n/messages";
import { autoSizeGhostWidgetWindow } from "@/shell/bridge";
import type { WidgetBubbleData } from "../data/types";
import type { WidgetBubbleType } from "../query";
import { ghostTodoRows, ghostWindowSize } from "./ghost";
import { Glyph } from "./parts";

// The shell refuses the size; the window keeps the size the shell gave it for ghost mode.
function useGhostAutoSize(content: { current: HTMLElement | null }) {
  useEffect(() => {
    const element = content.current;
    if (!element) return;
    let frame: number | null = null;
    const measure = () => {
      if (frame !== null) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        const size = ghostWindowSize(element.scrollWidth, element.scrollHeight);
        autoSizeGhostWidgetWindow(size.width, size.height).catch(() => {});
      });
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => {
      observer?.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, []);
}

export function GhostForm(props: { type: WidgetBubbleType; bubble: WidgetBubbleData }) {
  const content = useRef<HTMLDivElement>(null);
  useGhostAutoSize(content);
  const { type, bubble } = props;
  if (type !== "todo")
    return (
      <div class="teroa-ghost" ref={content}>
        <p class="teroa-ghost-metric">{t(bubble.metric)}</p>
        <p class="teroa-ghost-label">{t(bubble.metricLabel)}</p>
      </div>
    );
  const rows = ghostTodoRows(bubble.rows);
  const done = bubble.rows.filter((row) => row.checked).length;
  return (
    <div class="teroa-ghost" ref={content}>
      <p class="teroa-ghost-summary">{t("widget.todo.ghostSummary", { done, remaining: bubble.rows.length - done })}</p>
      {rows.length === 0 ? (
        <p class="teroa-ghost-none">{t("widget.todo.none")}</p>
      ) : (
        <ul class="teroa-ghost-rows">
          {rows.map((row) => (
            <li key={row.id} data-checked={row.checked ? "true" : "false"}>
              <span class="teroa-todo-check" aria-hidden="true">
                {row.checked ? <Glyph name="check" size={12} /> : null}
              </span>
              <span class="teroa-widget-row-label">{t(row.label)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
