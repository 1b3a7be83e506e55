// The task board: four columns, a card per task with its assignee, its work-breakdown link and its
// column, and a new-task field at the foot of each column. Cards move by their column choice or by
// dragging.
import { useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { BOARD_COLUMNS, columnOfTask, tasksOfColumn, tasksUnderWbsItem, type ColumnKey, type RoomTask } from "./board";
import { orderedWbs, type WbsItem } from "./wbs";
import type { RoomMember } from "./work-services";

export interface WorkBoardProps {
  tasks: RoomTask[];
  members: RoomMember[];
  wbsItems: WbsItem[];
  selectedWbsId: string | null;
  onSelectWbs(id: string | null): void;
  onCreate(status: string, title: string): Promise<void>;
  onMove(task: RoomTask, column: ColumnKey): Promise<void>;
  onChange(task: RoomTask, change: Partial<RoomTask>, pendingKey: string): Promise<void>;
}

const DRAG_TYPE = "application/x-teroa-task";

export function WorkBoard(props: WorkBoardProps) {
  const { t } = useI18n();
  const { tasks, wbsItems, selectedWbsId } = props;
  const [dropTarget, setDropTarget] = useState<ColumnKey | null>(null);
  const shown = selectedWbsId ? tasksUnderWbsItem(tasks, wbsItems, selectedWbsId) : tasks;
  const ordered = orderedWbs(wbsItems);

  return (
    <div class="work-board-wrap">
      <label class="work-board-filter">
        <span>{t("room.workBoard.wbsFilter")}</span>
        <select class="input" value={selectedWbsId ?? ""} onChange={(event) => props.onSelectWbs(event.currentTarget.value || null)}>
          <option value="">{t("room.workBoard.wbsAll")}</option>
          {ordered.map((item) => (
            <option key={item.id} value={item.id}>
              {item.parentId ? `— ${item.title}` : item.title}
            </option>
          ))}
        </select>
      </label>
      <div class="work-board">
        {BOARD_COLUMNS.map((column) => {
          const cards = tasksOfColumn(shown, column.key);
          const headingId = `work-column-${column.key}`;
          return (
            <section
              key={column.key}
              class={dropTarget === column.key ? "work-column is-drop-target" : "work-column"}
              aria-labelledby={headingId}
              data-column={column.key}
              onDragOver={(event) => {
                if (!event.dataTransfer?.types.includes(DRAG_TYPE)) return;
                event.preventDefault();
                setDropTarget(column.key);
              }}
              onDragLeave={() => setDropTarget(null)}
              onDrop={(event) => {
                event.preventDefault();
                setDropTarget(null);
                const id = event.dataTransfer?.getData(DRAG_TYPE);
                const task = tasks.find((entry) => entry.id === id);
                if (task) void props.onMove(task, column.key);
              }}
            >
              <h2 id={headingId} class="work-column-title">
                {t(column.labelKey)} <span class="work-column-count">{cards.length}</span>
              </h2>
              <ul class="list work-cards">
                {cards.map((task) => (
                  <TaskCard key={task.id} task={task} {...props} />
                ))}
              </ul>
              <NewTask status={column.status} columnLabel={t(column.labelKey)} onCreate={props.onCreate} />
            </section>
          );
        })}
      </div>
    </div>
  );
}

function NewTask({ status, columnLabel, onCreate }: { status: string; columnLabel: string; onCreate(status: string, title: string): Promise<void> }) {
  const { t } = useI18n();
  const [title, setTitle] = useState("");
  return (
    <form
      class="work-new-task"
      onSubmit={(event) => {
        event.preventDefault();
        if (!title.trim()) return;
        const text = title;
        setTitle("");
        void onCreate(status, text);
      }}
    >
      <input
        class="input"
        value={title}
        aria-label={t("room.workBoard.newTaskIn", { column: columnLabel })}
        placeholder={t("room.workBoard.newTaskPlaceholder")}
        onInput={(event) => setTitle(event.currentTarget.value)}
      />
      <button type="submit" class="button" aria-label={t("room.workBoard.addTaskIn", { column: columnLabel })}>
        {t("room.workBoard.addTask")}
      </button>
    </form>
  );
}

function TaskCard({ task, members, wbsItems, onMove, onChange }: WorkBoardProps & { task: RoomTask }) {
  const { t } = useI18n();
  const [editing, setEditing] = useState(false);
  const [title, setTitle] = useState(task.title);
  const assignable = members.filter((member) => !member.status || member.status === "ACTIVE");
  const ordered = orderedWbs(wbsItems);
  const saveTitle = () => {
    setEditing(false);
    const text = title.trim();
    if (text && text !== task.title) void onChange(task, { title: text }, "room.workBoard.noticeTitleServerPending");
    else setTitle(task.title);
  };
  return (
    <li
      class={task.status === "BLOCKED" ? "work-card is-blocked" : "work-card"}
      draggable
      onDragStart={(event) => {
        event.dataTransfer?.setData(DRAG_TYPE, task.id);
        if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
      }}
    >
      {editing ? (
        <input
          class="input work-card-title-input"
          value={title}
          aria-label={t("room.workBoard.titleOf", { title: task.title })}
          autoFocus
          onInput={(event) => setTitle(event.currentTarget.value)}
          onBlur={saveTitle}
          onKeyDown={(event) => {
            if (event.key === "Enter") saveTitle();
            if (event.key === "Escape") {
              setTitle(task.title);
              setEditing(false);
            }
          }}
        />
      ) : (
        <button type="button" class="work-card-title" aria-label={t("room.workBoard.editTitle", { title: task.title })} onClick={() => setEditing(true)}>
          {task.title}
        </button>
      )}
      {task.status === "BLOCKED" && <span class="work-card-flag">{t("room.workBoard.blocked")}</span>}
      <div class="work-card-fields">
        <label class="work-card-field">
          <span>{t("room.workBoard.column")}</span>
          <select class="input" value={columnOfTask(task)} onChange={(event) => void onMove(task, event.currentTarget.value as ColumnKey)}>
            {BOARD_COLUMNS.map((column) => (
              <option key={column.key} value={column.key}>
                {t(column.labelKey)}
              </option>
            ))}
          </select>
        </label>
        <label class="work-card-field">
          <span>{t("room.workBoard.assignee")}</span>
          <select
            class="input"
            value={task.assigneeUserId ?? ""}
            onChange={(event) => void onChange(task, { assigneeUserId: event.currentTarget.value || null }, "room.workBoard.noticeAssigneeServerPending")}
          >
            <option value="">{t("room.workBoard.unassigned")}</option>
            {assignable.map((member) => (
              <option key={member.userId} value={member.userId}>
                {member.name || member.teroaId || member.userId}
              </option>
            ))}
          </select>
        </label>
        <label class="work-card-field">
          <span>{t("room.workBoard.wbsLink")}</span>
          <select
            class="input"
            value={task.wbsItemId ?? ""}
            onChange={(event) => void onChange(task, { wbsItemId: event.currentTarget.value || null }, "room.workBoard.noticeWbsServerPending")}
          >
            <option value="">{t("room.workBoard.noWbs")}</option>
            {ordered.map((item) => (
              <option key={item.id} value={item.id}>
                {item.parentId ? `— ${item.title}` : item.title}
              </option>
            ))}
          </select>
        </label>
      </div>
    </li>
  );
}
