// Today's tasks: the open tasks (of the card's room when it is bound to one), a task added in
// place, and a delete per task.
import { useContext, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { DASHBOARD_SOURCE, DashboardActionsContext } from "./dashboard-actions";
import { inRoom, type Row } from "./dashboard-data";
import { rowTitle } from "./format";

export function TodayTodosCard({ tasks, roomId, onChanged }: { tasks: Row[] | null; roomId?: string; onChanged(): void }) {
  const { t } = useI18n();
  const actions = useContext(DashboardActionsContext);
  const [title, setTitle] = useState("");
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const open = inRoom(tasks, roomId).filter((task) => task.status !== "DONE");

  const run = async (change: () => Promise<unknown>) => {
    setBusy(true);
    setFailed(false);
    try {
      await change();
      actions.announce("todo", DASHBOARD_SOURCE);
      onChanged();
      return true;
    } catch {
      setFailed(true);
      return false;
    } finally {
      setBusy(false);
    }
  };

  const add = async (event: Event) => {
    event.preventDefault();
    const text = title.trim();
    if (!text) return;
    if (await run(() => actions.createTask(roomId, text))) setTitle("");
  };

  return (
    <div class="dashboard-todos">
      {open.length === 0 ? (
        <p class="dashboard-card-empty">{t("dashboard.todos.empty")}</p>
      ) : (
        <ul class="dashboard-rows">
          {open.slice(0, 6).map((task) => {
            const name = rowTitle(task) || "-";
            return (
              <li key={String(task.id)}>
                <span class="dashboard-row-title">{name}</span>
                <button
                  type="button"
                  class="button is-quiet dashboard-row-action"
                  disabled={busy}
                  aria-label={t("dashboard.todos.delete", { title: name })}
                  onClick={() => void run(() => actions.deleteTask(String(task.id)))}
                >
                  ×
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <form class="dashboard-inline-form" onSubmit={(event) => void add(event)}>
        <input
          class="input"
          value={title}
          aria-label={t("dashboard.todos.newLabel")}
          placeholder={t("dashboard.todos.placeholder")}
          onInput={(event) => setTitle((event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="button" disabled={busy || !title.trim()}>
          {t("dashboard.todos.add")}
        </button>
      </form>
      {failed ? (
        <p class="dashboard-card-error" role="alert">
          {t("dashboard.todos.failed")}
        </p>
      ) : null}
    </div>
  );
}
