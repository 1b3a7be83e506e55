// Quick notes: the newest active memos (of the card's room when bound), added, edited and deleted
// in place; deleting asks for a second press.
import { useCallback, useContext, useEffect, useState } from "preact/hooks";
import { listItems } from "@/app-layout/plain-request";
import { useI18n } from "@/i18n/i18n-provider";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { DashboardActionsContext } from "./dashboard-actions";
import type { Row } from "./dashboard-data";
import { MEMO_SOURCE, activeMemosNewestFirst, memoBodyToSave } from "./memo-card";

export function QuickMemoCard({ roomId }: { roomId?: string }) {
  const { t } = useI18n();
  const actions = useContext(DashboardActionsContext);
  const [memos, setMemos] = useState<Row[] | null>(null);
  const [text, setText] = useState("");
  const [editing, setEditing] = useState<{ id: string; text: string } | null>(null);
  const [armed, setArmed] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const reload = useCallback(() => {
    actions.listMemos(roomId).then(
      (answer) => setMemos(activeMemosNewestFirst(listItems<Row>(answer))),
      () => setMemos((current) => current ?? []),
    );
  }, [actions, roomId]);
  useEffect(reload, [reload]);
  useDataRefresh({ domains: ["memo"], ignoreSource: MEMO_SOURCE, onRefresh: reload });

  const change = async (run: () => Promise<unknown>) => {
    setBusy(true);
    setNotice(null);
    try {
      await run();
      actions.announce("memo", MEMO_SOURCE);
      reload();
      return true;
    } catch {
      setNotice("memo.card.failed");
      return false;
    } finally {
      setBusy(false);
    }
  };

  const add = async (event: Event) => {
    event.preventDefault();
    const body = memoBodyToSave(text);
    if (!body) {
      setNotice("memo.card.needBody");
      return;
    }
    if (await change(() => actions.createMemo(roomId, body))) setText("");
  };

  const save = async (event: Event) => {
    event.preventDefault();
    if (!editing) return;
    const body = memoBodyToSave(editing.text);
    if (!body) {
      setNotice("memo.card.needBody");
      return;
    }
    if (await change(() => actions.updateMemo(editing.id, body))) setEditing(null);
  };

  const remove = (memoId: string) => {
    if (armed !== memoId) {
      setArmed(memoId);
      return;
    }
    setArmed(null);
    void change(() => actions.deleteMemo(memoId));
  };

  return (
    <div class="dashboard-memos">
      {memos === null ? (
        <p class="dashboard-card-empty">{t("common.loading")}</p>
      ) : memos.length === 0 ? (
        <p class="dashboard-card-empty">{t("memo.card.empty")}</p>
      ) : (
        <ul class="dashboard-rows">
          {memos.map((memo) => {
            const id = String(memo.id);
            const body = String(memo.body ?? "");
            if (editing?.id === id) {
              return (
                <li key={id}>
                  <form class="dashboard-inline-form" onSubmit={(event) => void save(event)}>
                    <input
                      class="input"
                      value={editing.text}
                      aria-label={t("memo.card.editLabel")}
                      onInput={(event) => setEditing({ id, text: (event.target as HTMLInputElement).value })}
                    />
                    <button type="submit" class="button" disabled={busy}>
                      {t("memo.card.save")}
                    </button>
                    <button type="button" class="button is-quiet" onClick={() => setEditing(null)}>
                      {t("common.cancel")}
                    </button>
                  </form>
                </li>
              );
            }
            return (
              <li key={id}>
                <span class="dashboard-row-title">{body}</span>
                <span class="dashboard-row-tools">
                  <button type="button" class="button is-quiet" aria-label={t("memo.card.edit", { memo: body })} onClick={() => setEditing({ id, text: body })}>
                    {t("memo.card.editShort")}
                  </button>
                  <button
                    type="button"
                    class={`button is-quiet${armed === id ? " is-armed" : ""}`}
                    disabled={busy}
                    aria-label={t(armed === id ? "memo.card.confirmDelete" : "memo.card.delete", { memo: body })}
                    onClick={() => remove(id)}
                  >
                    {t(armed === id ? "memo.card.confirmShort" : "memo.card.deleteShort")}
                  </button>
                </span>
              </li>
            );
          })}
        </ul>
      )}
      <form class="dashboard-inline-form" onSubmit={(event) => void add(event)}>
        <input
          class="input"
          value={text}
          aria-label={t("memo.card.newLabel")}
          placeholder={t("memo.card.placeholder")}
          onInput={(event) => setText((event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="button" disabled={busy}>
          {t("memo.card.add")}
        </button>
      </form>
      {notice ? (
        <p class="dashboard-card-error" role="alert">
          {t(notice)}
        </p>
      ) : null}
    </div>
  );
}
