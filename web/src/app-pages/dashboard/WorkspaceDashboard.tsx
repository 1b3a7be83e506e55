// The home dashboard's board: the user's cards in their order, edited in place (add from the
// palette, move, remove, hide, bind a card to a room), and replaced whole by a role preset; each
// card shows its part of the dashboard's data.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { readWindowsProjectRoomsCache } from "@/startup/room-list-caches";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import { firstLoadLimitMs, withinLimit } from "../page-load-limit";
import { CARD_CATALOGUE, cardById } from "./card-catalogue";
import { boardAfterDrop, dragHasStarted, dropTargetOf } from "./card-drag";
import { DASHBOARD_SOURCE } from "./dashboard-actions";
import { CardBody } from "./DashboardCards";
import { defaultDashboardServices, emptyDashboardData, loadDashboard, workHasContent, type DashboardData, type DashboardServices } from "./dashboard-data";
import {
  HOME_BOARD_PRESET_EVENT,
  defaultBoard,
  isCardHidden,
  normalizeBoard,
  readHomeBoard,
  withCardAdded,
  withCardHidden,
  withCardMoved,
  withCardRemoved,
  withCardRoom,
  writeHomeBoard,
  type HomeBoard,
} from "./home-board";
import "./dashboard.css";

type BoardState = LoadState<DashboardData> | { kind: "empty"; data: DashboardData };

const REFRESH_DOMAINS = ["todo", "schedule", "agent", "notification", "project-room", "resource"];

function dataOf(state: BoardState): DashboardData | null {
  return "data" in state ? state.data : null;
}

export function WorkspaceDashboard({
  services: given,
  limitMs,
}: {
  services?: DashboardServices;
  // The first load's time limit; by default the start-up profile's inside the shell on Windows.
  limitMs?: number | null;
}) {
  const { t } = useI18n();
  const services = useRef(given ?? defaultDashboardServices()).current;
  const [state, setState] = useState<BoardState>({ kind: "loading" });
  const run = useRef(0);

  const reload = useCallback(
    (quiet: boolean) => {
      const mine = ++run.current;
      const current = () => mine === run.current;
      const apply = (data: DashboardData) => current() && setState(workHasContent(data.work) ? { kind: "ready", data } : { kind: "empty", data });
      const fail = (error: unknown) =>
        current() && setState((shown) => (quiet && dataOf(shown) && failedLoad(error).kind !== "auth" ? shown : failedLoad(error)));
      if (!quiet) setState({ kind: "loading" });
      const load = loadDashboard(services);
      if (quiet) {
        load.then(apply, fail);
        return;
      }
      void (async () => {
        const limit = limitMs === undefined ? await firstLoadLimitMs() : limitMs;
        try {
          const first = await withinLimit(load, limit);
          if (!first.late) return apply(first.value);
          // Late: the rooms the shell remembers, empty lists elsewhere, until the answer comes.
          const rooms = await readWindowsProjectRoomsCache();
          if (current()) setState({ kind: "empty", data: { ...emptyDashboardData(), rooms } });
          load.then(apply, fail);
        } catch (error) {
          fail(error);
        }
      })();
    },
    [services, limitMs],
  );
  useEffect(() => reload(false), [reload]);
  useDataRefresh({ domains: REFRESH_DOMAINS, ignoreSource: DASHBOARD_SOURCE, onRefresh: () => reload(true) });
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

  const boardRef = useRef(board);
  boardRef.current = board;
  const change = (next: HomeBoard) => {
    boardRef.current = next;
    setBoard(next);
    if (loaded) writeHomeBoard(next);
  };
  const palette = CARD_CATALOGUE.filter((item) => !board.widgetIds.includes(item.id));
  const data = dataOf(state);

  // Dragging a card by its header in edit mode.
  const [dragging, setDragging] = useState<string | null>(null);
  const startDrag = (cardId: string, down: PointerEvent) => {
    if (!editing || down.button !== 0 || (down.target as Element).closest("button, select")) return;
    let started = false;
    const onMove = (move: PointerEvent) => {
      if (!started && dragHasStarted(move.clientX - down.clientX, move.clientY - down.clientY)) {
        started = true;
        setDragging(cardId);
      }
    };
    const onUp = (up: PointerEvent) => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      if (!started) return;
      setDragging(null);
      change(boardAfterDrop(boardRef.current, cardId, dropTargetOf(document.elementFromPoint(up.clientX, up.clientY))));
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
  };
  const rooms = data?.rooms ?? [];
  // A hidden card keeps its place on the board and shows only while the board is edited.
  const shownIds = editing ? board.widgetIds : board.widgetIds.filter((id) => !isCardHidden(board, id));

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
      {state.kind === "empty" ? <p class="notice dashboard-empty">{t("dashboard.page.empty")}</p> : null}
      {data ? null : <PageStatus state={state as LoadState<DashboardData>} emptyKey="dashboard.page.empty" errorKey="dashboard.page.loadFailed" onRetry={() => reload(false)} />}
      {(data || state.kind === "loading") && shownIds.length === 0 && board.widgetIds.length > 0 ? (
        <p class="notice dashboard-all-hidden">{t("dashboard.board.allHidden")}</p>
      ) : null}
      {data || state.kind === "loading" ? (
        <ol class="dashboard-board">
          {shownIds.map((id) => {
            const definition = cardById(id);
            if (!definition) return null;
            const index = board.widgetIds.indexOf(id);
            const name = t(definition.titleKey);
            const hidden = isCardHidden(board, id);
            return (
              <li
                key={id}
                class={`dashboard-card is-${definition.size.toLowerCase()}${dragging === id ? " is-dragging" : ""}${hidden ? " is-hidden" : ""}`}
                data-card={id}
              >
                <header class={`dashboard-card-head${editing ? " is-draggable" : ""}`} onPointerDown={(event) => startDrag(id, event)}>
                  <h2>
                    {name}
                    {hidden && <span class="dashboard-card-hidden-mark">{t("dashboard.card.hiddenMark")}</span>}
                  </h2>
                  {editing && (
                    <div class="dashboard-card-tools">
                      <button
                        type="button"
                        class="button is-quiet dashboard-card-visibility"
                        aria-pressed={hidden}
                        aria-label={t(hidden ? "dashboard.card.show" : "dashboard.card.hide", { name })}
                        onClick={() => change(withCardHidden(board, id, !hidden))}
                      >
                        {t(hidden ? "dashboard.card.showShort" : "dashboard.card.hideShort")}
                      </button>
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
                {editing && definition.roomScoped && rooms.length > 0 ? (
                  <select
                    class="input dashboard-card-room"
                    aria-label={t("dashboard.card.roomScope", { name })}
                    value={board.roomScope[id] ?? ""}
                    onChange={(event) => change(withCardRoom(board, id, (event.target as HTMLSelectElement).value || null))}
                  >
                    <option value="">{t("dashboard.card.allRooms")}</option>
                    {rooms.map((room) => (
                      <option key={String(room.id)} value={String(room.id)}>
                        {String(room.name ?? room.id)}
                      </option>
                    ))}
                  </select>
                ) : null}
                {hidden ? null : data ? (
                  <CardBody id={id} data={data} roomId={definition.roomScoped ? board.roomScope[id] : undefined} onChanged={() => reload(true)} />
                ) : (
                  <p class="dashboard-card-empty">{t("dashboard.card.noData")}</p>
                )}
              </li>
            );
          })}
        </ol>
      ) : null}
      {editing && dragging ? (
        <div class="dashboard-remove-zone" data-remove-zone aria-hidden="true">
          {t("dashboard.edit.removeZone")}
        </div>
      ) : null}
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
