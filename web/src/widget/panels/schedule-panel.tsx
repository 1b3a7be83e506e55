// The schedule panel: a list, week, month and WBS view of the coming events, and a quick add with
// its own date and time picker.
import { useMemo, useState } from "preact/hooks";
import { getLocale, t } from "@/i18n/messages";
import { TITLE_LIMIT, createSchedule } from "./panel-actions";
import { EmptyState, Glyph, RowControls, RowTitle, Tabs } from "./parts";
import type { PanelProps } from "./panel-props";
import {
  addDays,
  addMonths,
  dayStart,
  monthGrid,
  nextHalfHour,
  pickerGrid,
  sameDay,
  scheduleItems,
  touchesDay,
  touchesWeek,
  wbsBar,
  weekStart,
  type ScheduleItem,
} from "./schedule-dates";

type View = "list" | "week" | "month" | "wbs";

const localeTag = () => ({ ko: "ko-KR", en: "en-US", ja: "ja-JP" })[getLocale()];
const format = (time: Date, options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(localeTag(), options).format(time);
export const dayTitle = (time: Date) => format(time, { weekday: "short", day: "numeric", month: "short" });
const pad = (value: number) => String(value).padStart(2, "0");
const clock = (time: Date) => `${pad(time.getHours())}:${pad(time.getMinutes())}`;

function periodLabel(view: View, anchor: Date): string {
  if (view === "month") return format(anchor, { year: "numeric", month: "long" });
  const first = weekStart(anchor);
  return `${format(first, { month: "short", day: "numeric" })} – ${format(addDays(first, 6), { month: "short", day: "numeric" })}`;
}

function DayItems(props: PanelProps & { items: ScheduleItem[] }) {
  if (props.items.length === 0) return <p class="teroa-schedule-empty-day">{t("widget.schedule.emptyDay")}</p>;
  return (
    <ul class="teroa-schedule-day-items">
      {props.items.map((item) => (
        <li key={item.row.id} data-row-id={item.row.id}>
          <span class="teroa-row-status">{t(item.row.status ?? "")}</span>
          <RowTitle type="schedule" row={item.row} actions={props.actions} class="teroa-row-title" />
        </li>
      ))}
    </ul>
  );
}

function Weekdays() {
  const sunday = weekStart(new Date(2024, 0, 7));
  return (
    <div class="teroa-calendar-weekdays" aria-hidden="true">
      {Array.from({ length: 7 }, (_, index) => (
        <span key={index}>{format(addDays(sunday, index), { weekday: "narrow" })}</span>
      ))}
    </div>
  );
}

function Picker(props: { when: Date; onChange: (when: Date) => void }) {
  const [month, setMonth] = useState(new Date(props.when.getFullYear(), props.when.getMonth(), 1));
  const pick = (day: Date) =>
    props.onChange(new Date(day.getFullYear(), day.getMonth(), day.getDate(), props.when.getHours(), props.when.getMinutes(), 0, 0));
  return (
    <div class="teroa-schedule-picker" data-teroa-interactive="true">
      <div class="teroa-calendar-head">
        <button type="button" class="teroa-icon-button" aria-label={t("widget.schedule.prevMonth")} onClick={() => setMonth(addMonths(month, -1))}>
          <Glyph name="left" />
        </button>
        <span class="teroa-calendar-period">{format(month, { year: "numeric", month: "long" })}</span>
        <button type="button" class="teroa-icon-button" aria-label={t("widget.schedule.nextMonth")} onClick={() => setMonth(addMonths(month, 1))}>
          <Glyph name="right" />
        </button>
      </div>
      <Weekdays />
      <div class="teroa-calendar-grid">
        {pickerGrid(month).map((day) => (
          <button
            type="button"
            key={day.getTime()}
            class="teroa-calendar-day"
            data-outside={day.getMonth() !== month.getMonth() ? "true" : undefined}
            data-selected={sameDay(day, props.when) ? "true" : undefined}
            onClick={() => pick(day)}
          >
            {day.getDate()}
          </button>
        ))}
      </div>
      <label class="teroa-schedule-time">
        <span>{t("widget.schedule.time")}</span>
        <input
          type="time"
          value={clock(props.when)}
          onInput={(event) => {
            const [hour, minute] = (event.target as HTMLInputElement).value.split(":").map(Number);
            if (!Number.isInteger(hour) || !Number.isInteger(minute) || hour < 0 || hour > 23 || minute < 0 || minute > 59) return;
            const next = new Date(props.when);
            next.setHours(hour, minute, 0, 0);
            props.onChange(next);
          }}
        />
      </label>
    </div>
  );
}

export function SchedulePanel(props: PanelProps & { now?: () => Date }) {
  const { bubble, actions, deps, roomId } = props;
  const now = props.now ?? (() => new Date());
  const [view, setView] = useState<View>("list");
  const [anchor, setAnchor] = useState(() => dayStart(now()));
  const [selected, setSelected] = useState(() => dayStart(now()));
  const [title, setTitle] = useState("");
  const [when, setWhen] = useState(() => nextHalfHour(now()));
  const [picking, setPicking] = useState(false);
  const [busy, setBusy] = useState(false);
  const items = useMemo(() => scheduleItems(bubble.rows), [bubble.rows]);

  const step = (direction: number) => setAnchor(view === "month" ? addMonths(anchor, direction) : addDays(anchor, 7 * direction));
  const today = () => {
    const day = dayStart(now());
    setAnchor(day);
    setSelected(day);
  };
  const submit = async () => {
    if (!title.trim() || busy) return;
    setBusy(true);
    try {
      if (await createSchedule(deps, { title, roomId, startsAt: when, fallback: () => nextHalfHour(now()) })) {
        setTitle("");
        setWhen(nextHalfHour(now()));
        setPicking(false);
      }
    } catch {
      // the title stays for another try
    } finally {
      setBusy(false);
    }
  };

  const week = weekStart(anchor);
  const todayStart = dayStart(now());
  let body;
  if (view === "list") {
    const [first, ...rest] = bubble.rows;
    body = !first ? (
      <EmptyState type="schedule" bubble={bubble} />
    ) : (
      <>
        <div class="teroa-schedule-card" data-row-id={first.id}>
          <span class="teroa-row-status">{t(first.status ?? "")}</span>
          <span class="teroa-summary-label">{t(bubble.metricLabel)}</span>
          <RowTitle type="schedule" row={first} actions={actions} class="teroa-schedule-card-title" />
          <RowControls type="schedule" row={first} actions={actions} controls={["hide"]} />
        </div>
        <ul class="teroa-schedule-list">
          {rest.map((row) => (
            <li key={row.id} data-row-id={row.id}>
              <span class="teroa-row-status">{t(row.status ?? "")}</span>
              <RowTitle type="schedule" row={row} actions={actions} class="teroa-row-title" />
              <RowControls type="schedule" row={row} actions={actions} controls={["hide"]} />
            </li>
          ))}
        </ul>
      </>
    );
  } else if (view === "month") {
    const month = new Date(anchor.getFullYear(), anchor.getMonth(), 1);
    body = (
      <>
        <Weekdays />
        <div class="teroa-calendar-grid">
          {monthGrid(month).map((day) => {
            const count = items.filter((item) => touchesDay(item, day)).length;
            return (
              <button
                type="button"
                key={day.getTime()}
                class="teroa-calendar-day"
                data-outside={day.getMonth() !== month.getMonth() ? "true" : undefined}
                data-today={sameDay(day, todayStart) ? "true" : undefined}
                data-selected={sameDay(day, selected) ? "true" : undefined}
                onClick={() => setSelected(day)}
              >
                {day.getDate()}
                <span class="teroa-calendar-dots">
                  {Array.from({ length: Math.min(3, count) }, (_, index) => (
                    <i key={index} />
                  ))}
                </span>
              </button>
            );
          })}
        </div>
        <h3 class="teroa-schedule-day-title">{dayTitle(selected)}</h3>
        <DayItems {...props} items={items.filter((item) => touchesDay(item, selected))} />
      </>
    );
  } else if (view === "week") {
    body = (
      <ul class="teroa-schedule-week">
        {Array.from({ length: 7 }, (_, index) => {
          const day = addDays(week, index);
          return (
            <li key={index} data-today={sameDay(day, todayStart) ? "true" : undefined}>
              <h3>{dayTitle(day)}</h3>
              <DayItems {...props} items={items.filter((item) => touchesDay(item, day))} />
            </li>
          );
        })}
      </ul>
    );
  } else {
    const shown = items.filter((item) => touchesWeek(item, week));
    body = (
      <div class="teroa-wbs">
        <div class="teroa-wbs-axis">
          {Array.from({ length: 7 }, (_, index) => (
            <span key={index}>{format(addDays(week, index), { weekday: "narrow" })}</span>
          ))}
        </div>
        {shown.length === 0 ? (
          <p class="teroa-schedule-empty-day">{t("widget.schedule.emptyUpcoming")}</p>
        ) : (
          shown.map((item) => {
            const bar = wbsBar(item, week);
            return (
              <div class="teroa-wbs-row" key={item.row.id}>
                <span class="teroa-wbs-bar" data-column={bar.column} data-span={bar.span} style={{ gridColumn: `${bar.column + 1} / span ${bar.span}` }}>
                  {t(item.row.label)}
                </span>
              </div>
            );
          })
        )}
      </div>
    );
  }

  const placeholder = t(bubble.inputPlaceholder ?? "widget.schedule.prompt");
  return (
    <div class="teroa-panel teroa-schedule-panel">
      <Tabs
        label={t("widget.schedule.viewAria")}
        value={view}
        onChange={setView}
        tabs={[
          { id: "list", text: t("widget.schedule.tabList") },
          { id: "week", text: t("widget.schedule.tabWeek") },
          { id: "month", text: t("widget.schedule.tabMonth") },
          { id: "wbs", text: t("widget.schedule.tabWbs") },
        ]}
      />
      {view !== "list" ? (
        <div class="teroa-calendar-head">
          <button type="button" class="teroa-icon-button" aria-label={t("widget.schedule.prevPeriod")} onClick={() => step(-1)}>
            <Glyph name="left" />
          </button>
          <span class="teroa-calendar-period">{periodLabel(view, anchor)}</span>
          <button type="button" class="teroa-icon-button" aria-label={t("widget.schedule.nextPeriod")} onClick={() => step(1)}>
            <Glyph name="right" />
          </button>
          <button type="button" class="teroa-bubble-secondary" onClick={today}>
            {t("widget.schedule.today")}
          </button>
        </div>
      ) : null}
      <div class="teroa-panel-scroll">{body}</div>
      {picking ? <Picker when={when} onChange={setWhen} /> : null}
      <form
        class="teroa-bubble-composer teroa-schedule-add"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <input
          class="teroa-schedule-input"
          value={title}
          maxLength={TITLE_LIMIT}
          aria-label={t("widget.schedule.quickAdd")}
          placeholder={placeholder}
          onInput={(event) => setTitle((event.target as HTMLInputElement).value)}
        />
        <button
          type="button"
          class="teroa-bubble-secondary teroa-schedule-when"
          aria-label={t("widget.schedule.pickWhen")}
          aria-expanded={picking}
          onClick={() => setPicking(!picking)}
        >
          {Number.isNaN(when.getTime()) ? "" : `${dayTitle(when)} ${clock(when)}`}
        </button>
        <button type="submit" class="teroa-bubble-primary" disabled={!title.trim() || busy}>
          {t("widget.schedule.quickAdd")}
        </button>
      </form>
    </div>
  );
}
