// The schedule chart: one bar per work-breakdown item over the days it spans. Either end of a bar
// can be dragged by whole days, or moved with the arrow keys once focused; the new period is saved
// when the pointer or the key is let go.
import { useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { dayCount, draggedRange, normaliseRange, startOfDay, type WbsItem, type WbsRange } from "./wbs";

export type ChartScale = "monthly" | "weekly" | "daily";
const DAY_WIDTH: Record<ChartScale, number> = { monthly: 6, weekly: 18, daily: 40 };
const DAY_MS = 24 * 60 * 60 * 1000;

type BarEnd = "start" | "end";
interface Drag {
  itemId: string;
  end: BarEnd;
  days: number;
}

const KEY_STEPS: Record<string, number> = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1 };

export function WbsChart({
  items,
  rangeOf,
  accentOf: colourOf,
  scale,
  onRange,
}: {
  items: WbsItem[];
  rangeOf(item: WbsItem): WbsRange;
  accentOf(id: string): string;
  scale: ChartScale;
  onRange(item: WbsItem, start: Date, end: Date): void;
}) {
  const { t, locale } = useI18n();
  const [drag, setDragState] = useState<Drag | null>(null);
  // Read by the pointer and key handlers between renders.
  const dragRef = useRef<Drag | null>(null);
  const setDrag = (next: Drag | null) => {
    dragRef.current = next;
    setDragState(next);
  };

  const ranges = items.map((item) => ({ item, range: rangeOf(item) }));
  // The chart keeps its first day while a bar is dragged, so the bar stays under the pointer.
  const first = startOfDay(new Date(Math.min(...ranges.map((entry) => entry.range.startsAt.getTime()))));
  const lastEnd = Math.max(...ranges.map((entry) => entry.range.endsAt.getTime()));
  const days = Math.max(14, Math.ceil((lastEnd - first.getTime()) / DAY_MS) + 1);
  const width = DAY_WIDTH[scale];
  const format = new Intl.DateTimeFormat(locale, { month: "short", day: "numeric" });
  const lastDayOf = (range: WbsRange) => new Date(range.endsAt.getTime() - 1);

  const shown = (item: WbsItem, range: WbsRange): WbsRange => {
    if (!drag || drag.itemId !== item.id || drag.days === 0) return range;
    const moved = draggedRange(range, drag.end, drag.days);
    return normaliseRange(moved.start, moved.lastDay);
  };

  const commit = (item: WbsItem, range: WbsRange) => {
    const pending = dragRef.current;
    setDrag(null);
    if (!pending || pending.itemId !== item.id || pending.days === 0) return;
    const moved = draggedRange(range, pending.end, pending.days);
    onRange(item, moved.start, moved.lastDay);
  };

  const startPointerDrag = (item: WbsItem, range: WbsRange, end: BarEnd, down: PointerEvent) => {
    if (down.button !== 0) return;
    down.preventDefault();
    (down.currentTarget as HTMLElement).focus();
    setDrag({ itemId: item.id, end, days: 0 });
    const onMove = (move: PointerEvent) => {
      const moved = Math.round((move.clientX - down.clientX) / width);
      if (moved !== dragRef.current?.days) setDrag({ itemId: item.id, end, days: moved });
    };
    const onUp = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onCancel);
      commit(item, range);
    };
    const onCancel = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onCancel);
      setDrag(null);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    window.addEventListener("pointercancel", onCancel);
  };

  // A held arrow key moves the end on; letting it go saves once.
  const onKeyDown = (item: WbsItem, end: BarEnd, event: KeyboardEvent) => {
    if (event.key === "Escape") {
      if (dragRef.current) setDrag(null);
      return;
    }
    const step = KEY_STEPS[event.key];
    if (!step) return;
    event.preventDefault();
    const current = dragRef.current?.itemId === item.id && dragRef.current.end === end ? dragRef.current.days : 0;
    setDrag({ itemId: item.id, end, days: current + step * (event.shiftKey ? 7 : 1) });
  };
  const onKeyUp = (item: WbsItem, range: WbsRange, event: KeyboardEvent) => {
    if (KEY_STEPS[event.key]) commit(item, range);
  };

  return (
    <figure class="wbs-chart" aria-label={t("wbs.gantt.chartLabel")}>
      <figcaption class="wbs-chart-hint">{t("wbs.gantt.chartHint")}</figcaption>
      <div class="wbs-chart-scroll">
        <div class="wbs-chart-body" style={{ width: `${days * width}px` }}>
          <div class="wbs-chart-axis" aria-hidden="true">
            {t("wbs.gantt.chartFrom", { date: format.format(first) })}
          </div>
          {ranges.map(({ item, range }) => {
            const view = shown(item, range);
            const offset = Math.round((startOfDay(view.startsAt).getTime() - first.getTime()) / DAY_MS);
            const length = dayCount(view);
            const dragging = drag?.itemId === item.id;
            const handle = (end: BarEnd) => {
              const day = end === "start" ? view.startsAt : lastDayOf(view);
              return (
                <span
                  class={`wbs-chart-handle is-${end}`}
                  role="slider"
                  tabIndex={0}
                  aria-label={t(end === "start" ? "wbs.gantt.dragStartOf" : "wbs.gantt.dragEndOf", { title: item.title })}
                  aria-valuemin={0}
                  aria-valuemax={days}
                  aria-valuenow={Math.round((startOfDay(day).getTime() - first.getTime()) / DAY_MS)}
                  aria-valuetext={format.format(day)}
                  onPointerDown={(event) => startPointerDrag(item, range, end, event)}
                  onKeyDown={(event) => onKeyDown(item, end, event)}
                  onKeyUp={(event) => onKeyUp(item, range, event)}
                  onBlur={() => commit(item, range)}
                />
              );
            };
            return (
              <div key={item.id} class={item.parentId ? "wbs-chart-row" : "wbs-chart-row is-group"}>
                <span class="wbs-chart-label" style={{ left: `${Math.max(0, offset) * width}px` }}>
                  {/* The period being dragged to, before the name (which a long one cuts), until let go. */}
                  {dragging && drag.days !== 0 ? `${format.format(view.startsAt)} – ${format.format(lastDayOf(view))} · ` : null}
                  {item.title}
                </span>
                <span
                  class={`wbs-chart-bar is-${String(item.status).toLowerCase()}${dragging ? " is-dragging" : ""}`}
                  style={{ left: `${offset * width}px`, width: `${Math.max(length * width, 4)}px`, background: colourOf(item.id) }}
                  title={`${item.title}: ${format.format(view.startsAt)} – ${format.format(lastDayOf(view))}`}
                >
                  {handle("start")}
                  {handle("end")}
                </span>
              </div>
            );
          })}
        </div>
      </div>
    </figure>
  );
}
