// The home dashboard's board: the user's cards in their order, edited in place (add from the
// palette, move, remove, bind a card to a room), and replaced whole by a role preset.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { CARD_CATALOGUE, cardById } from "./card-catalogue";
import {
  HOME_BOARD_PRESET_EVENT,
  defaultBoard,
  normalizeBoard,
  readHomeBoard,
  withCardAdded,
  withCardMoved,
  withCardRemoved,
  writeHomeBoard,
  type HomeBoard,
} from "./home-board";
import "./dashboard.css";

export function WorkspaceDashboard() {
  const { t } = useI18n();
  const [board, setBoard] = useState<HomeBoard>(defaultBoard);
  // Read after the first paint, and written on every change only once read.
  const [loaded, setLoaded] = useState(false);
  const [editing, setEditing] = useState(false);

  useEffect(() => {
    setBoard(readHomeBoard());
    setLoaded(true);
    const onPreset = (event: Event) => {
      const widgetIds = (event as CustomEvent<{ widgetIds?: unknown } | null>).detail?.widgetIds;
      setBoard(normalizeBoard({ roomScope: {}, widgetIds }));
    };
    window.addEventListener(HOME_BOARD_PRESET_EVENT, onPreset);
    return () => window.removeEventListener(HOME_BOARD_PRESET_EVENT, onPreset);
  }, []);

  const change = (next: HomeBoard) => {
    setBoard(next);
    if (loaded) writeHomeBoard(next);
  };
  const palette = CARD_CATALOGUE.filter((item) => !board.widgetIds.includes(item.id));

  return (
    <section class="dashboard" aria-labelledby="dashboard-title">
      <header class="dashboard-head">
        <h1 id="dashboard-title" class="page-title">
          {t("dashboard.page.title")}
        </h1>
        <button type="button" class="button" aria-pressed={editing} onClick={() => setEditing(!editing)}>
          {t(editing ? "dashboard.edit.done" : "dashboard.edit.start")}
        </button>
      </header>
      <ol class="dashboard-board">
        {board.widgetIds.map((id, index) => {
          const definition = cardById(id);
          if (!definition) return null;
          const name = t(definition.titleKey);
          return (
            <li key={id} class={`dashboard-card is-${definition.size.toLowerCase()}`} data-card={id}>
              <header class="dashboard-card-head">
                <h2>{name}</h2>
                {editing && (
                  <div class="dashboard-card-tools">
                    <button
                      type="button"
                      class="button is-quiet"
                      disabled={index === 0}
                      aria-label={t("dashboard.card.moveEarlier", { name })}
                      onClick={() => change(withCardMoved(board, id, index - 1))}
                    >
                      ↑
                    </button>
                    <button
                      type="button"
                      class="button is-quiet"
                      disabled={index === board.widgetIds.length - 1}
                      aria-label={t("dashboard.card.moveLater", { name })}
                      onClick={() => change(withCardMoved(board, id, index + 1))}
                    >
                      ↓
                    </button>
                    <button
                      type="button"
                      class="button is-quiet"
                      aria-label={t("dashboard.card.remove", { name })}
                      onClick={() => change(withCardRemoved(board, id))}
                    >
                      ×
                    </button>
                  </div>
                )}
              </header>
              <p class="dashboard-card-empty">{t("dashboard.card.noData")}</p>
            </li>
          );
        })}
      </ol>
      {editing && (
        <section class="dashboard-palette" aria-labelledby="dashboard-palette-title">
          <h2 id="dashboard-palette-title">{t("dashboard.palette.title")}</h2>
          {palette.length === 0 ? (
            <p class="dashboard-card-empty">{t("dashboard.palette.allAdded")}</p>
          ) : (
            <ul class="list dashboard-palette-list">
              {palette.map((item) => (
                <li key={item.id}>
                  <button type="button" class="button" onClick={() => change(withCardAdded(board, item.id))}>
                    {t("dashboard.palette.add", { name: t(item.titleKey) })}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
    </section>
  );
}
