// The room switcher: the user's rooms to choose from, and a form that creates one.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { FrameRoom } from "./frame-services";
import { CONTRACT_FILE_TYPES, type NewRoomForm } from "./room-create";

export type SwitcherMode = "list" | "create";

export interface RoomSwitcherProps {
  mode: SwitcherMode;
  rooms: FrameRoom[];
  shownRoomId: string | null;
  onMode(mode: SwitcherMode): void;
  onChoose(room: FrameRoom): void;
  onCreate(form: NewRoomForm): Promise<boolean>;
  onClose(): void;
}

function CreateForm({ onCreate, onBack }: { onCreate: RoomSwitcherProps["onCreate"]; onBack(): void }) {
  const { t } = useI18n();
  const [name, setName] = useState("");
  const [clientName, setClientName] = useState("");
  const [files, setFiles] = useState<File[]>([]);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const nameInput = useRef<HTMLInputElement>(null);
  useEffect(() => nameInput.current?.focus(), []);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!name.trim()) {
      setProblem("layout.switcher.nameRequired");
      nameInput.current?.focus();
      return;
    }
    setBusy(true);
    setProblem(null);
    // A failed creation leaves the form as it was.
    const created = await onCreate({ name, clientName, files });
    setBusy(false);
    if (!created) setProblem("layout.switcher.createFailed");
  };

  return (
    <form class="switcher-form" onSubmit={submit} noValidate>
      <label class="field">
        {t("layout.switcher.name")}
        <input
          ref={nameInput}
          class="input"
          value={name}
          required
          aria-invalid={problem === "layout.switcher.nameRequired"}
          onInput={(event) => setName((event.target as HTMLInputElement).value)}
        />
      </label>
      <label class="field">
        {t("layout.switcher.clientName")}
        <input class="input" value={clientName} onInput={(event) => setClientName((event.target as HTMLInputElement).value)} />
      </label>
      <label class="field">
        {t("layout.switcher.files")}
        <input
          type="file"
          multiple
          accept={CONTRACT_FILE_TYPES}
          onChange={(event) => setFiles(Array.from((event.target as HTMLInputElement).files ?? []))}
        />
      </label>
      {problem && (
        <p class="notice is-warning" role="alert">
          {t(problem)}
        </p>
      )}
      <div class="switcher-actions">
        <button type="button" class="button" onClick={onBack} disabled={busy}>
          {t("layout.switcher.backToList")}
        </button>
        <button type="submit" class="button is-primary" disabled={busy}>
          {t(busy ? "layout.switcher.creating" : "layout.switcher.submit")}
        </button>
      </div>
    </form>
  );
}

export function RoomSwitcher(props: RoomSwitcherProps) {
  const { t } = useI18n();
  const dialog = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && props.onClose();
    document.addEventListener("keydown", onKey);
    // The list opens on the current room, else the first; an empty list on its creation button.
    if (props.mode === "list") {
      const box = dialog.current;
      (box?.querySelector<HTMLElement>(".switcher-room.is-current") ?? box?.querySelector<HTMLElement>(".switcher-room, .is-primary"))?.focus();
    }
    return () => document.removeEventListener("keydown", onKey);
  }, [props.mode]);

  return (
    <div
      class="dialog-backdrop"
      onPointerDown={(event) => event.target === event.currentTarget && props.onClose()}
    >
      <div ref={dialog} class="dialog room-switcher" role="dialog" aria-modal="true" aria-labelledby="room-switcher-title">
        <header class="menu-panel-head">
          <h2 id="room-switcher-title">{t(props.mode === "create" ? "layout.switcher.create" : "layout.switcher.title")}</h2>
          <button type="button" class="button is-quiet" onClick={props.onClose}>
            {t("common.close")}
          </button>
        </header>
        {props.mode === "create" ? (
          <CreateForm onCreate={props.onCreate} onBack={() => props.onMode("list")} />
        ) : (
          <>
            {props.rooms.length === 0 ? (
              <p class="menu-panel-empty">{t("layout.switcher.empty")}</p>
            ) : (
              <ul class="list switcher-list">
                {props.rooms.map((room) => (
                  <li key={room.id}>
                    <button
                      type="button"
                      class={room.id === props.shownRoomId ? "switcher-room is-current" : "switcher-room"}
                      aria-current={room.id === props.shownRoomId ? "true" : undefined}
                      onClick={() => props.onChoose(room)}
                    >
                      <span class="switcher-room-name">{room.name}</span>
                      <span class="switcher-room-status">
                        {t(room.status === "ACTIVE" ? "layout.project.inProgress" : "layout.project.waiting")}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <div class="switcher-actions">
              <button type="button" class="button is-primary" onClick={() => props.onMode("create")}>
                {t("layout.switcher.create")}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
