// The memo panel: notes, a dialog to read or edit one, deleting, and the composer.
import { useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import type { WidgetBubbleRow } from "../data/types";
import { createMemo, deleteMemo, editMemo } from "./panel-actions";
import { ConfirmDialog, EmptyState, Glyph } from "./parts";
import type { PanelProps } from "./panel-props";

const memoText = (row: WidgetBubbleRow) => row.memoBody || t(row.label);
const saveKeys = (event: KeyboardEvent) => event.key === "Enter" && (event.ctrlKey || event.metaKey);

// The hint names the key of the machine the page runs on; either key saves everywhere.
export function saveKeyName(platform: string): string {
  return /^(Mac|iPhone|iPad|iPod)/i.test(platform) ? "⌘" : "Ctrl";
}

// A text area that grows with its text up to a limit.
function grow(element: HTMLTextAreaElement, limit: number) {
  element.style.height = "auto";
  element.style.height = `${Math.min(element.scrollHeight, limit)}px`;
}

function MemoDialog(props: PanelProps & { row: WidgetBubbleRow; editing: boolean; onClose: () => void; onEdit: () => void }) {
  const { row, deps } = props;
  const [text, setText] = useState(memoText(row));
  const save = () => {
    editMemo(deps, row, text).then(
      () => props.onClose(),
      () => {},
    );
  };
  return (
    <div class="teroa-bubble-dialog-backdrop">
      <div class="teroa-bubble-dialog teroa-memo-dialog" role="dialog" aria-modal="true" aria-label={t("widget.memo.expandMemo")}>
        <p class="teroa-memo-time">{row.status}</p>
        {props.editing ? (
          <>
            <textarea
              class="teroa-memo-editor"
              value={text}
              ref={(element) => {
                if (element && document.activeElement !== element) {
                  element.focus();
                  grow(element, 220);
                }
              }}
              onInput={(event) => {
                setText((event.target as HTMLTextAreaElement).value);
                grow(event.target as HTMLTextAreaElement, 220);
              }}
              onKeyDown={(event) => {
                if (saveKeys(event)) {
                  event.preventDefault();
                  save();
                } else if (event.key === "Escape") props.onClose();
              }}
            />
            <div class="teroa-bubble-dialog-actions">
              <button type="button" class="teroa-bubble-secondary" onClick={props.onClose}>
                {t("widget.memo.cancel")}
              </button>
              <button type="button" class="teroa-bubble-primary" onClick={save}>
                {t("widget.memo.save")}
              </button>
            </div>
          </>
        ) : (
          <>
            <p class="teroa-memo-full">{memoText(row)}</p>
            <div class="teroa-bubble-dialog-actions">
              <button type="button" class="teroa-bubble-secondary" onClick={props.onEdit}>
                {t("widget.memo.edit")}
              </button>
              <button type="button" class="teroa-bubble-primary" onClick={props.onClose}>
                {t("widget.memo.close")}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export function MemoPanel(props: PanelProps) {
  const { bubble, deps, roomId } = props;
  const [draft, setDraft] = useState("");
  const [busy, setBusy] = useState(false);
  const [open, setOpen] = useState<{ row: WidgetBubbleRow; editing: boolean } | null>(null);
  const [deleting, setDeleting] = useState<WidgetBubbleRow | null>(null);

  const save = async () => {
    if (!draft.trim() || busy) return;
    setBusy(true);
    try {
      if (await createMemo(deps, { body: draft, roomId })) setDraft("");
    } catch {
      // the draft stays for another try
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="teroa-panel teroa-memo-panel">
      <div class="teroa-panel-scroll">
        {bubble.rows.length === 0 ? (
          <EmptyState type="memo" bubble={bubble} />
        ) : (
          <ul class="teroa-memo-list">
            {bubble.rows.map((row) => (
              <li key={row.id} class="teroa-memo-note" data-row-id={row.id}>
                <button type="button" class="teroa-memo-text" onClick={() => setOpen({ row, editing: false })}>
                  {memoText(row)}
                </button>
                <div class="teroa-memo-foot">
                  <span class="teroa-memo-time">{row.status}</span>
                  <span class="teroa-bubble-row-controls">
                    <button type="button" class="teroa-icon-button" aria-label={t("widget.memo.edit")} onClick={() => setOpen({ row, editing: true })}>
                      <Glyph name="pencil" />
                    </button>
                    <button type="button" class="teroa-icon-button" aria-label={t("widget.memo.delete")} onClick={() => setDeleting(row)}>
                      <Glyph name="trash" />
                    </button>
                  </span>
                </div>
              </li>
            ))}
          </ul>
        )}
      </div>
      <div class="teroa-memo-composer">
        <div class="teroa-bubble-composer">
          <textarea
            class="teroa-memo-input"
            rows={1}
            value={draft}
            placeholder={bubble.inputPlaceholder ? t(bubble.inputPlaceholder) : undefined}
            aria-label={bubble.inputPlaceholder ? t(bubble.inputPlaceholder) : t("widget.memo.save")}
            onInput={(event) => {
              setDraft((event.target as HTMLTextAreaElement).value);
              grow(event.target as HTMLTextAreaElement, 106);
            }}
            onKeyDown={(event) => {
              if (saveKeys(event)) {
                event.preventDefault();
                save();
              }
            }}
          />
          <button type="button" class="teroa-bubble-primary" disabled={!draft.trim() || busy} onClick={save}>
            {t("widget.memo.save")}
          </button>
        </div>
        <p class="teroa-composer-hint">{t("widget.memo.composerHint", { key: saveKeyName(navigator.platform ?? "") })}</p>
      </div>
      {open ? (
        <MemoDialog
          {...props}
          key={`${open.row.id}:${open.editing}`}
          row={open.row}
          editing={open.editing}
          onClose={() => setOpen(null)}
          onEdit={() => setOpen({ row: open.row, editing: true })}
        />
      ) : null}
      {deleting ? (
        <ConfirmDialog
          message={t("widget.memo.deleteConfirm", { label: t(deleting.label) })}
          onAnswer={(yes) => {
            const row = deleting;
            setDeleting(null);
            if (yes) deleteMemo(deps, row).catch(() => {});
          }}
        />
      ) : null}
    </div>
  );
}
