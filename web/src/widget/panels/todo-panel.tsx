// The to-do panel: my tasks and the room's board, their sections, inline editing, adding and
// deleting.
import { useEffect, useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import type { WidgetBubbleRow } from "../data/types";
import { readWidgetTodoTab, writeWidgetTodoTab } from "../preferences";
import { createTodo, deleteTodo, editTodo, TITLE_LIMIT } from "./panel-actions";
import { ConfirmDialog, EmptyState, Glyph, RowTitle, Section, Tabs } from "./parts";
import type { PanelProps } from "./panel-props";

type Tab = "mine" | "room";

const dueSections: [NonNullable<WidgetBubbleRow["dueTone"]> | "none", string][] = [
  ["overdue", "widget.todo.secOverdue"],
  ["today", "widget.todo.secToday"],
  ["tomorrow", "widget.todo.secTomorrow"],
  ["later", "widget.todo.secLater"],
  ["none", "widget.todo.secNoDue"],
];

const statusSections: [string, string][] = [
  ["IN_PROGRESS", "widget.task.inProgress"],
  ["REVIEW", "widget.task.review"],
  ["TODO", "widget.task.todo"],
  ["BLOCKED", "widget.task.blocked"],
];

// The tab's rows in sections; empty sections are left out.
export function todoSections(rows: WidgetBubbleRow[], tab: Tab): { key: string; title: string; rows: WidgetBubbleRow[] }[] {
  const open = rows.filter((row) => !row.checked);
  const done = rows.filter((row) => row.checked);
  const sections =
    tab === "mine"
      ? dueSections.map(([tone, title]) => ({ key: tone, title, rows: open.filter((row) => (row.dueTone ?? "none") === tone) }))
      : statusSections.map(([status, title]) => ({
          key: status,
          title,
          rows: open.filter((row) => {
            const tone = row.kanbanTone && statusSections.some(([known]) => known === row.kanbanTone) ? row.kanbanTone : "TODO";
            return tone === status;
          }),
        }));
  sections.push({ key: "done", title: "widget.todo.secDone", rows: done });
  return sections.filter((section) => section.rows.length > 0);
}

function ProgressRing(props: { open: number; done: number }) {
  const total = props.open + props.done;
  const ratio = total > 0 ? props.done / total : 0;
  const circumference = 2 * Math.PI * 16;
  return (
    <svg class="teroa-todo-ring" viewBox="0 0 40 40" width="44" height="44" data-ratio={ratio.toFixed(2)} aria-hidden="true">
      <circle cx="20" cy="20" r="16" fill="none" stroke="var(--bubble-track)" stroke-width="4" />
      <circle
        cx="20"
        cy="20"
        r="16"
        fill="none"
        stroke="var(--bubble-accent)"
        stroke-width="4"
        stroke-linecap="round"
        stroke-dasharray={`${circumference * ratio} ${circumference}`}
        transform="rotate(-90 20 20)"
      />
      <text x="20" y="24.5" text-anchor="middle" font-size="12" font-weight="700" fill="currentColor">
        {props.open}
      </text>
    </svg>
  );
}

function TodoRow(props: PanelProps & { row: WidgetBubbleRow; onDelete: (row: WidgetBubbleRow) => void }) {
  const { row, actions, deps } = props;
  const [editing, setEditing] = useState<string | null>(null);
  const label = t(row.label);
  const finish = (save: boolean) => {
    const text = editing;
    setEditing(null);
    if (save && text !== null) editTodo(deps, row, text).catch(() => {});
  };
  return (
    <li class="teroa-todo-row" data-row-id={row.id} data-checked={row.checked ? "true" : "false"}>
      <button
        type="button"
        class="teroa-todo-check"
        aria-label={t("widget.todo.markDone", { label })}
        aria-pressed={!!row.checked}
        onClick={() => actions.setState("todo", row, "CONFIRMED")}
      >
        {row.checked ? <Glyph name="check" size={12} /> : null}
      </button>
      <div class="teroa-todo-main">
        {editing !== null ? (
          <input
            class="teroa-todo-editor"
            value={editing}
            maxLength={TITLE_LIMIT}
            aria-label={t("widget.todo.edit", { label })}
            ref={(element) => element?.focus()}
            onInput={(event) => setEditing((event.target as HTMLInputElement).value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") finish(true);
              else if (event.key === "Escape") finish(false);
            }}
            onBlur={() => finish(true)}
          />
        ) : (
          <span onDblClick={() => setEditing(label)}>
            <RowTitle type="todo" row={row} actions={actions} class="teroa-widget-row-label" title={t("widget.todo.editHint")} />
          </span>
        )}
        <span class="teroa-todo-chips">
          {row.roomName ? <span class="teroa-chip">{t(row.roomName)}</span> : null}
          {row.status ? (
            <span class="teroa-chip teroa-due" data-tone={row.dueTone ?? "none"}>
              {t(row.status)}
            </span>
          ) : null}
        </span>
      </div>
      <span class="teroa-bubble-row-controls">
        <button type="button" class="teroa-icon-button" aria-label={t("widget.todo.edit", { label })} onClick={() => setEditing(label)}>
          <Glyph name="pencil" />
        </button>
        <button type="button" class="teroa-icon-button" aria-label={t("widget.todo.delete", { label })} onClick={() => props.onDelete(row)}>
          <Glyph name="trash" />
        </button>
      </span>
    </li>
  );
}

export function TodoPanel(props: PanelProps) {
  const { bubble, deps, roomId } = props;
  const view = bubble.todoView ?? { hasRoom: !!roomId, mine: bubble.rows, room: [], roomName: null };
  const [tab, setTab] = useState<Tab>("mine");
  const [draft, setDraft] = useState("");
  const [busy, setBusy] = useState(false);
  const [deleting, setDeleting] = useState<WidgetBubbleRow | null>(null);

  useEffect(() => {
    let live = true;
    readWidgetTodoTab().then((stored) => {
      if (live && stored === "room" && view.hasRoom) setTab("room");
    });
    return () => {
      live = false;
    };
  }, [view.hasRoom]);

  const choose = (next: Tab) => {
    if (next === "room" && !view.hasRoom) return;
    setTab(next);
    writeWidgetTodoTab(next).catch(() => {});
  };
  const rows = tab === "room" ? view.room : view.mine;
  const openOf = (list: WidgetBubbleRow[]) => list.filter((row) => !row.checked).length;
  const open = openOf(rows);
  const done = rows.length - open;
  const sections = todoSections(rows, tab);

  const add = async () => {
    if (!draft.trim() || busy) return;
    setBusy(true);
    try {
      if (await createTodo(deps, { title: draft, roomId: tab === "room" ? roomId : null })) setDraft("");
    } catch {
      // the draft stays for another try
    } finally {
      setBusy(false);
    }
  };

  let empty: string | null = null;
  if (rows.length === 0) empty = tab === "room" ? t(roomId ? "widget.todo.roomNone" : "widget.todo.roomEmpty") : null;

  return (
    <div class="teroa-panel teroa-todo-panel">
      <Tabs
        label={t("widget.todo.tabsAria")}
        value={tab}
        onChange={choose}
        tabs={[
          { id: "mine", text: `${t("widget.todo.panelTabMine")} ${openOf(view.mine)}` },
          { id: "room", text: `${t("widget.todo.tabRoom")} ${openOf(view.room)}`, disabled: !view.hasRoom },
        ]}
      />
      <div class="teroa-todo-summary">
        <ProgressRing open={open} done={done} />
        <div>
          <p class="teroa-summary-label">{t(bubble.metricLabel)}</p>
          <p class="teroa-summary-title">{tab === "room" ? (view.roomName ?? t("widget.todo.tabRoom")) : t("widget.todo.panelTabMine")}</p>
          <p class="teroa-summary-note">{t("widget.todo.panelRemainSummary", { open, done })}</p>
        </div>
      </div>
      <div class="teroa-panel-scroll">
        {rows.length === 0 ? (
          <EmptyState type="todo" bubble={bubble} text={empty ?? undefined} />
        ) : (
          sections.map((section) => (
            <Section key={section.key} title={sections.length > 1 ? t(section.title) : null}>
              <ul class="teroa-todo-list">
                {section.rows.map((row) => (
                  <TodoRow key={row.id} {...props} row={row} onDelete={setDeleting} />
                ))}
              </ul>
            </Section>
          ))
        )}
      </div>
      <form
        class="teroa-bubble-composer"
        onSubmit={(event) => {
          event.preventDefault();
          add();
        }}
      >
        <input
          class="teroa-todo-input"
          value={draft}
          maxLength={TITLE_LIMIT}
          placeholder={bubble.inputPlaceholder ? t(bubble.inputPlaceholder) : undefined}
          aria-label={bubble.inputPlaceholder ? t(bubble.inputPlaceholder) : t("widget.todo.add")}
          onInput={(event) => setDraft((event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="teroa-bubble-primary" disabled={!draft.trim() || busy}>
          {t("widget.todo.add")}
        </button>
      </form>
      {deleting ? (
        <ConfirmDialog
          message={t("widget.todo.deleteConfirm", { label: t(deleting.label) })}
          onAnswer={(yes) => {
            const row = deleting;
            setDeleting(null);
            if (yes) deleteTodo(deps, row).catch(() => {});
          }}
        />
      ) : null}
    </div>
  );
}
