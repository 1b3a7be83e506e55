// The draft editor of one schedule: title, day, start and end, and whether it belongs to the room.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { ScheduleDraft } from "./schedule-edit";

export function ScheduleEditor({
  draft: initial,
  roomName,
  busy,
  notice,
  canDelete,
  onSave,
  onDelete,
  onClose,
}: {
  draft: ScheduleDraft;
  roomName: string | null;
  busy: boolean;
  notice: string | null;
  canDelete: boolean;
  onSave(draft: ScheduleDraft): void;
  onDelete(): void;
  onClose(): void;
}) {
  const { t } = useI18n();
  const [draft, setDraft] = useState(initial);
  const titleInput = useRef<HTMLInputElement>(null);
  const set = (field: keyof ScheduleDraft) => (event: Event) => setDraft({ ...draft, [field]: (event.target as HTMLInputElement).value });

  useEffect(() => {
    titleInput.current?.focus();
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div class="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="calendar-editor-title">
        <form
          class="calendar-editor"
          onSubmit={(event) => {
            event.preventDefault();
            onSave(draft);
          }}
        >
          <h2 id="calendar-editor-title">{t(draft.id ? "calendar.draft.editTitle" : "calendar.draft.newTitle")}</h2>
          <label class="field">
            <span>{t("calendar.draft.title")}</span>
            <input ref={titleInput} class="input" value={draft.title} onInput={set("title")} />
          </label>
          <label class="field">
            <span>{t("calendar.draft.date")}</span>
            <input class="input" type="date" value={draft.date} required onInput={set("date")} />
          </label>
          <div class="calendar-editor-times">
            <label class="field">
              <span>{t("calendar.draft.start")}</span>
              <input class="input" type="time" value={draft.startTime} required onInput={set("startTime")} />
            </label>
            <label class="field">
              <span>{t("calendar.draft.end")}</span>
              <input class="input" type="time" value={draft.endTime} required onInput={set("endTime")} />
            </label>
          </div>
          {roomName ? (
            <label class="field">
              <span>{t("calendar.draft.scope")}</span>
              <select class="input" value={draft.scope} onChange={set("scope")}>
                <option value="personal">{t("calendar.draft.scopePersonal")}</option>
                <option value="room">{t("calendar.draft.scopeRoom", { name: roomName })}</option>
              </select>
            </label>
          ) : null}
          {notice ? (
            <p class="notice is-warning" role="alert">
              {t(notice)}
            </p>
          ) : null}
          <footer class="calendar-editor-actions">
            <button type="submit" class="button is-primary" disabled={busy}>
              {t("calendar.draft.save")}
            </button>
            {canDelete ? (
              <button type="button" class="button" disabled={busy} onClick={onDelete}>
                {t("calendar.draft.delete")}
              </button>
            ) : null}
            <button type="button" class="button is-quiet" onClick={onClose}>
              {t("common.cancel")}
            </button>
          </footer>
        </form>
      </div>
    </div>
  );
}
