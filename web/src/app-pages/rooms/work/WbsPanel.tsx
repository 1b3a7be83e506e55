// The work breakdown and its schedule chart: groups with their items, each with its order, title,
// status and period; the chart draws the periods in the chosen scale.
import { useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { tasksUnderWbsItem, type RoomTask } from "./board";
import type { SyncLine } from "./calendar-push";
import { accentOf, childrenOf, isAccentColour, orderedWbs, rangeOfItem, siblingsOf, startOfDay, type RoomSchedule, type WbsItem, type WbsRange } from "./wbs";
import { WbsChart, type ChartScale } from "./WbsChart";

const SCALE_KEYS: Record<ChartScale, string> = { monthly: "wbs.gantt.scaleMonthly", weekly: "wbs.gantt.scaleWeekly", daily: "wbs.gantt.scaleDaily" };
const STATUS_KEYS: Record<string, string> = { TODO: "wbs.status.todo", IN_PROGRESS: "wbs.status.inProgress", DONE: "wbs.status.done" };

export interface WbsPanelProps {
  items: WbsItem[];
  tasks: RoomTask[];
  schedules: RoomSchedule[];
  localRanges: Record<string, WbsRange>;
  sync: SyncLine;
  selectedId: string | null;
  onSelect(id: string | null): void;
  onAdd(parentId: string | null, title: string, day: Date): boolean;
  onMove(item: WbsItem, direction: "up" | "down"): Promise<void>;
  onEdit(item: WbsItem, change: Partial<WbsItem>): Promise<void>;
  onDelete(item: WbsItem): Promise<void>;
  onRange(item: WbsItem, start: Date, end: Date): void;
}

function dateInput(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function fromDateInput(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return match ? new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3])) : null;
}

export function WbsPanel(props: WbsPanelProps) {
  const { t } = useI18n();
  const { items, schedules, localRanges, selectedId } = props;
  const [scale, setScale] = useState<ChartScale>("weekly");
  const [picked, setPicked] = useState<Record<string, string>>({});
  const today = startOfDay(new Date());
  const rangeOf = (item: WbsItem) => localRanges[item.id] ?? rangeOfItem(item, schedules, today);
  const ordered = orderedWbs(items);
  const selected = items.find((item) => item.id === selectedId) ?? null;
  const groups = siblingsOf(items, null);

  return (
    <div class="wbs-panel">
      <div class="wbs-toolbar">
        <SyncStatus sync={props.sync} />
        <div class="choice-group" role="group" aria-label={t("wbs.gantt.scale")}>
          {(["monthly", "weekly", "daily"] as const).map((entry) => (
            <button key={entry} type="button" class={scale === entry ? "choice is-chosen" : "choice"} aria-pressed={scale === entry} onClick={() => setScale(entry)}>
              {t(SCALE_KEYS[entry])}
            </button>
          ))}
        </div>
      </div>
      <AddForm
        label={t("wbs.gantt.addGroup")}
        fieldLabel={t("wbs.gantt.groupName")}
        keepOpen
        onAdd={(title, day) => props.onAdd(null, title, day)}
      />
      {groups.length > 0 && (
        <AddForm
          label={t("wbs.gantt.addItem")}
          fieldLabel={t("wbs.gantt.itemName")}
          groups={groups}
          defaultGroupId={selected ? (selected.parentId ?? selected.id) : groups[0].id}
          onAdd={(title, day, groupId) => props.onAdd(groupId ?? groups[0].id, title, day)}
        />
      )}
      {ordered.length === 0 ? (
        <p class="page-status">{t("wbs.gantt.empty")}</p>
      ) : (
        <div class="wbs-layout">
          <ul class="list wbs-list" aria-label={t("wbs.gantt.listLabel")}>
            {ordered.map((item) => (
              <WbsRow
                key={item.id}
                item={item}
                range={rangeOf(item)}
                accent={accentOf(items, item.id, picked)}
                first={siblingsOf(items, item.parentId)[0]?.id === item.id}
                last={siblingsOf(items, item.parentId).at(-1)?.id === item.id}
                selected={item.id === selectedId}
                onPick={(colour) => setPicked((current) => ({ ...current, [item.id]: colour }))}
                {...props}
              />
            ))}
          </ul>
          <WbsChart items={ordered} rangeOf={rangeOf} accentOf={(id) => accentOf(items, id, picked)} scale={scale} onRange={props.onRange} />
        </div>
      )}
      {selected && (
        <section class="wbs-selected" aria-labelledby="wbs-selected-title">
          <h2 id="wbs-selected-title" class="work-section-title">
            {t("wbs.gantt.tasksOf", { title: selected.title })}
          </h2>
          <ul class="list">
            {tasksUnderWbsItem(props.tasks, items, selected.id).map((task) => (
              <li key={task.id}>{task.title}</li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

function SyncStatus({ sync }: { sync: SyncLine }) {
  const { t } = useI18n();
  const text =
    sync.kind === "pending"
      ? t("wbs.gantt.sync.pending", { count: sync.count })
      : t(sync.kind === "checking" ? "wbs.gantt.sync.checking" : sync.kind === "off" ? "wbs.gantt.sync.off" : "wbs.gantt.sync.recording");
  return <span class="wbs-sync">{text}</span>;
}

function AddForm({
  label,
  fieldLabel,
  groups,
  defaultGroupId,
  keepOpen = false,
  onAdd,
}: {
  label: string;
  fieldLabel: string;
  groups?: WbsItem[];
  defaultGroupId?: string;
  keepOpen?: boolean;
  onAdd(title: string, day: Date, groupId?: string): boolean;
}) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [title, setTitle] = useState("");
  const [day, setDay] = useState(dateInput(new Date()));
  const [groupId, setGroupId] = useState<string | undefined>(undefined);
  if (!open) {
    return (
      <button type="button" class="button wbs-add-open" onClick={() => setOpen(true)}>
        {label}
      </button>
    );
  }
  return (
    <form
      class="wbs-add"
      onSubmit={(event) => {
        event.preventDefault();
        const added = onAdd(title, fromDateInput(day) ?? new Date(), groupId ?? defaultGroupId);
        if (!added) return;
        setTitle("");
        // After a group the form stays for the next one.
        if (!keepOpen) setOpen(false);
      }}
    >
      {groups && (
        <label class="wbs-field">
          <span>{t("wbs.gantt.group")}</span>
          <select class="input" value={groupId ?? defaultGroupId} onChange={(event) => setGroupId(event.currentTarget.value)}>
            {groups.map((group) => (
              <option key={group.id} value={group.id}>
                {group.title}
              </option>
            ))}
          </select>
        </label>
      )}
      <label class="wbs-field is-wide">
        <span>{fieldLabel}</span>
        <input class="input" value={title} onInput={(event) => setTitle(event.currentTarget.value)} />
      </label>
      <label class="wbs-field">
        <span>{t("wbs.gantt.startDay")}</span>
        <input class="input" type="date" value={day} onInput={(event) => setDay(event.currentTarget.value)} />
      </label>
      <button type="submit" class="button is-primary">
        {t("wbs.gantt.add")}
      </button>
      <button type="button" class="button" onClick={() => setOpen(false)}>
        {t("common.close")}
      </button>
    </form>
  );
}

function WbsRow({
  item,
  range,
  accent,
  first,
  last,
  selected,
  onPick,
  ...props
}: WbsPanelProps & { item: WbsItem; range: WbsRange; accent: string; first: boolean; last: boolean; selected: boolean; onPick(colour: string): void }) {
  const { t } = useI18n();
  const [title, setTitle] = useState(item.title);
  const [armed, setArmed] = useState(false);
  const isGroup = item.parentId === null;
  const hasChildren = isGroup && childrenOf(props.items, item.id).length > 0;
  const saveTitle = () => {
    const text = title.trim();
    if (text && text !== item.title) void props.onEdit(item, { title: text });
    else setTitle(item.title);
  };
  return (
    <li class={`wbs-row${isGroup ? " is-group" : ""}${selected ? " is-selected" : ""}`} style={{ "--wbs-accent": accent }}>
      <span class="wbs-swatch" aria-hidden="true" />
      <input
        class="input wbs-title"
        value={title}
        aria-label={t(isGroup ? "wbs.gantt.groupTitleOf" : "wbs.gantt.itemTitleOf", { title: item.title })}
        onInput={(event) => setTitle(event.currentTarget.value)}
        onBlur={saveTitle}
        onKeyDown={(event) => event.key === "Enter" && saveTitle()}
      />
      <div class="wbs-row-tools">
        <button type="button" class="button is-quiet" aria-pressed={selected} aria-label={t("wbs.gantt.selectOf", { title: item.title })} onClick={() => props.onSelect(selected ? null : item.id)}>
          {t("wbs.gantt.select")}
        </button>
        <button type="button" class="button is-quiet" disabled={first} aria-label={t("wbs.gantt.moveUpOf", { title: item.title })} onClick={() => void props.onMove(item, "up")}>
          ↑
        </button>
        <button type="button" class="button is-quiet" disabled={last} aria-label={t("wbs.gantt.moveDownOf", { title: item.title })} onClick={() => void props.onMove(item, "down")}>
          ↓
        </button>
        <select class="input" value={item.status} aria-label={t("wbs.gantt.statusOf", { title: item.title })} onChange={(event) => void props.onEdit(item, { status: event.currentTarget.value })}>
          {Object.entries(STATUS_KEYS).map(([status, key]) => (
            <option key={status} value={status}>
              {t(key)}
            </option>
          ))}
        </select>
        {isGroup && (
          <input
            type="color"
            class="wbs-colour"
            value={accent}
            aria-label={t("wbs.gantt.colourOf", { title: item.title })}
            onInput={(event) => isAccentColour(event.currentTarget.value) && onPick(event.currentTarget.value)}
          />
        )}
        <input
          class="input"
          type="date"
          value={dateInput(range.startsAt)}
          aria-label={t("wbs.gantt.startOf", { title: item.title })}
          onChange={(event) => {
            const start = fromDateInput(event.currentTarget.value);
            // The end as its last day: an end at midnight belongs to the day before.
            if (start) props.onRange(item, start, new Date(range.endsAt.getTime() - 1));
          }}
        />
        <input
          class="input"
          type="date"
          value={dateInput(new Date(range.endsAt.getTime() - 1))}
          aria-label={t("wbs.gantt.endOf", { title: item.title })}
          onChange={(event) => {
            const end = fromDateInput(event.currentTarget.value);
            if (end) props.onRange(item, range.startsAt, end);
          }}
        />
        <button
          type="button"
          class={armed ? "button is-danger" : "button is-quiet"}
          aria-label={t(armed ? "wbs.gantt.deleteConfirmOf" : "wbs.gantt.deleteOf", { title: item.title })}
          onClick={() => {
            // A group with items is refused at once; anything else asks for a second press.
            if (!armed && !hasChildren) {
              setArmed(true);
              return;
            }
            setArmed(false);
            void props.onDelete(item);
          }}
        >
          {t(armed ? "wbs.gantt.deleteConfirm" : "wbs.gantt.delete")}
        </button>
      </div>
    </li>
  );
}
