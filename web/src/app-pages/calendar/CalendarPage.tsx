// The calendar: one month of the user's (or a project room's) schedules with the room's events and
// the connected Google calendars, a day's list, the draft editor and the Google sync.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { listItems } from "@/app-layout/plain-request";
import { useI18n } from "@/i18n/i18n-provider";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { getActiveProjectRoomId, getActiveProjectRoomLabel, setActiveProjectRoomId } from "@/startup/active-project-room";
import { failedLoad, type LoadState } from "../load-state";
import { initialPageRoomId, useFollowActiveRoom } from "../follow-active-room";
import { PageStatus } from "../PageStatus";
import { firstLoadLimitMs, withinLimit } from "../page-load-limit";
import { createAutoSync } from "./auto-sync";
import { connectionOf, defaultCalendarServices, loadGoogleGroups, selectedCalendarIds, syncMonth, type CalendarServices, type Connection } from "./calendar-data";
import { dayKey, eventDayKey, monthOf, monthRange, monthWeeks, shiftMonth, type Month } from "./calendar-month";
import { createGoogleGroupsCache, googleEventsOf, type GoogleGroups } from "./google-groups";
import { ScheduleEditor } from "./ScheduleEditor";
import { deleteSchedule, draftOf, mergeSchedules, newDraft, saveDraft, type Row, type ScheduleDraft } from "./schedule-edit";
import "./calendar.css";
import { keepPageChoice } from "@/routing/history";

export const CALENDAR_SOURCE = "calendar-page";
export const FOCUS_RELOAD_INTERVAL_MS = 60_000;

interface Shown {
  schedules: Row[];
  roomEvents: Row[];
  rooms: Row[];
  // A quiet reload failed: the events shown are the previous ones.
  stale: boolean;
}

type Entry = { key: string; kind: "schedule" | "google" | "room"; title: string; startsAt: string | null; row: Row };


export function CalendarPage({
  services: given,
  limitMs,
  today = () => new Date(),
}: {
  services?: CalendarServices;
  limitMs?: number | null;
  today?: () => Date;
}) {
  const { t, locale } = useI18n();
  const services = useRef(given ?? defaultCalendarServices()).current;
  const groupsCache = useRef(createGoogleGroupsCache()).current;
  const [month, setMonth] = useState<Month>(() => monthOf(today()));
  const [roomId, setRoomId] = useState<string | null>(initialPageRoomId);
  const [state, setState] = useState<LoadState<Shown>>({ kind: "loading" });
  const [connection, setConnection] = useState<Connection | null>(null);
  const [google, setGoogle] = useState<GoogleGroups | null>(null);
  const [selectedDay, setSelectedDay] = useState(() => dayKey(today()));
  const [editor, setEditor] = useState<{ draft: ScheduleDraft; existing: Row | null } | null>(null);
  const [editorNotice, setEditorNotice] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ key: string; values?: Record<string, number | string>; warning?: boolean } | null>(null);
  const [busy, setBusy] = useState(false);
  const range = useMemo(() => monthRange(month), [month.year, month.month]);
  const run = useRef(0);
  const connectionRef = useRef(connection);
  connectionRef.current = connection;
  const rangeRef = useRef(range);
  rangeRef.current = range;

  const readGroups = useCallback(
    async (refresh = false): Promise<GoogleGroups | null> => {
      const current = connectionRef.current;
      if (!current?.connected) return null;
      const shownRange = rangeRef.current;
      try {
        const value = await groupsCache.read({ email: current.email, ...shownRange }, () => loadGoogleGroups(services, shownRange), refresh);
        if (rangeRef.current === shownRange) setGoogle(value);
        return value;
      } catch {
        return null;
      }
    },
    [services],
  );

  const applySync = (schedules: Row[]) =>
    setState((shown) => (shown.kind === "ready" ? { kind: "ready", data: { ...shown.data, schedules: mergeSchedules(shown.data.schedules, schedules) } } : shown));

  const autoSync = useRef(
    createAutoSync({
      isConnected: () => Boolean(connectionRef.current?.connected),
      sync: async () => {
        const groups = await readGroups();
        const result = await syncMonth(services, rangeRef.current, selectedCalendarIds(groups?.calendars ?? []));
        applySync(result.schedules);
      },
    }),
  ).current;
  useEffect(() => () => autoSync.dispose(), []);

  const reload = useCallback(
    (quiet: boolean) => {
      const mine = ++run.current;
      const current = () => mine === run.current;
      if (!quiet) setState({ kind: "loading" });
      const load = Promise.all([
        services.listSchedules(range, roomId).then((value) => listItems<Row>(value)),
        roomId ? services.listRoomEvents(roomId).then((value) => listItems<Row>(value), () => [] as Row[]) : Promise.resolve([] as Row[]),
        services.listRooms().then((value) => listItems<Row>(value), () => [] as Row[]),
      ]);
      const apply = ([schedules, roomEvents, rooms]: [Row[], Row[], Row[]]) => {
        if (!current()) return;
        setState({ kind: "ready", data: { schedules, roomEvents, rooms, stale: false } });
        const room = roomId ? rooms.find((item) => String(item.id) === roomId) : undefined;
        if (room) setActiveProjectRoomId(roomId, typeof room.name === "string" ? room.name : null);
      };
      const fail = (error: unknown) => {
        if (!current()) return;
        const failed = failedLoad<Shown>(error);
        setState((shown) => (quiet && shown.kind === "ready" && failed.kind !== "auth" ? { kind: "ready", data: { ...shown.data, stale: true } } : failed));
      };
      const connectionLoad = services.getConnection().then(connectionOf);
      void (async () => {
        const limit = quiet ? null : limitMs === undefined ? await firstLoadLimitMs() : limitMs;
        // A late connection answer keeps the state shown until it comes.
        void withinLimit(connectionLoad, limit).then(
          (first) => (first.late ? connectionLoad.then(setConnection, () => {}) : setConnection(first.value)),
          () => setConnection((shown) => shown ?? { connected: false, email: "" }),
        );
        try {
          const first = await withinLimit(load, limit);
          if (!first.late) return apply(first.value);
          if (current()) setState({ kind: "ready", data: { schedules: [], roomEvents: [], rooms: [], stale: false } });
          load.then(apply, fail);
        } catch (error) {
          fail(error);
        }
      })();
    },
    [services, range, roomId, limitMs],
  );
  useEffect(() => reload(false), [reload]);
  useFollowActiveRoom(roomId, setRoomId);
  useDataRefresh({ domains: ["schedule", "project-room"], ignoreSource: CALENDAR_SOURCE, revalidateOnFocus: false, onRefresh: () => reload(true) });

  // The groups follow the account and the month; a forced sync follows a change of either.
  const connected = Boolean(connection?.connected);
  useEffect(() => {
    if (!connected) {
      setGoogle(null);
      return;
    }
    void readGroups();
    autoSync.changed();
  }, [connected, connection?.email, range]);

  // Coming back to the window: at most once a minute a quiet reload, fresh groups and a sync
  // (which itself runs at most once per five minutes).
  useEffect(() => {
    let last = Date.now();
    const onFocus = () => {
      if (document.visibilityState === "hidden" || Date.now() - last < FOCUS_RELOAD_INTERVAL_MS) return;
      last = Date.now();
      reload(true);
      void readGroups(true);
      void autoSync.request();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
    };
  }, [reload, readGroups]);

  const chooseRoom = (id: string) => {
    const next = id || null;
    setRoomId(next);
    keepPageChoice("roomId", next);
  };

  const googleAction = async (action: "connect" | "disconnect" | "sync" | "pull" | "push") => {
    setBusy(true);
    setNotice(null);
    try {
      if (action === "connect") {
        const reply = await services.connect();
        if (reply) {
          const next = connectionOf(reply);
          setConnection(next);
          if (next.connected) setNotice({ key: "calendar.google.connected" });
        }
      } else if (action === "disconnect") {
        await services.disconnect();
        setConnection({ connected: false, email: "" });
        setNotice({ key: "calendar.google.disconnected" });
      } else {
        const groups = await readGroups();
        const result = await syncMonth(services, range, selectedCalendarIds(groups?.calendars ?? []), { pull: action !== "push", push: action !== "pull" });
        applySync(result.schedules);
        notifyDataChanged("schedule", { source: CALENDAR_SOURCE });
        setNotice({ key: "calendar.notice.syncDone", values: { pulled: result.pulled, pushed: result.pushed } });
      }
    } catch {
      setNotice({ key: action === "connect" ? "calendar.google.connectFailed" : "calendar.notice.syncFailed", warning: true });
    } finally {
      setBusy(false);
    }
  };

  const data = state.kind === "ready" ? state.data : null;
  const roomName = roomId ? String(data?.rooms.find((room) => String(room.id) === roomId)?.name ?? getRoomLabel(roomId)) : null;
  const entries: Entry[] = data
    ? [
        ...data.schedules.map((row): Entry => ({ key: `s:${row.id}`, kind: "schedule", title: String(row.title ?? ""), startsAt: row.startsAt ?? null, row })),
        ...googleEventsOf(google?.groups ?? [])
          .filter((row) => !data.schedules.some((schedule) => schedule.googleEventId && schedule.googleEventId === row.id))
          .map((row): Entry => ({ key: `g:${row.id}`, kind: "google", title: String(row.title ?? row.summary ?? ""), startsAt: row.startsAt ?? row.start ?? null, row })),
        ...data.roomEvents.map((row): Entry => ({
          key: `r:${row.id ?? row.sequence}`,
          kind: "room",
          title: String(row.title ?? row.summary ?? row.message ?? row.type ?? ""),
          startsAt: row.startsAt ?? row.occurredAt ?? row.createdAt ?? null,
          row,
        })),
      ]
    : [];
  const byDay = new Map<string, Entry[]>();
  for (const entry of entries) {
    const key = eventDayKey(entry.startsAt);
    if (key) byDay.set(key, [...(byDay.get(key) ?? []), entry]);
  }
  for (const list of byDay.values()) list.sort((a, b) => (Date.parse(a.startsAt ?? "") || 0) - (Date.parse(b.startsAt ?? "") || 0));
  const dayEntries = byDay.get(selectedDay) ?? [];
  const monthLabel = new Intl.DateTimeFormat(locale, { year: "numeric", month: "long" }).format(new Date(month.year, month.month, 1));
  const dayLabel = (date: Date) => new Intl.DateTimeFormat(locale, { month: "long", day: "numeric", weekday: "short" }).format(date);
  const timeLabel = (iso: string | null) => (iso && Number.isFinite(Date.parse(iso)) ? new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit" }).format(new Date(iso)) : "");
  const weekdays = monthWeeks(month)[0].map((date) => new Intl.DateTimeFormat(locale, { weekday: "short" }).format(date));
  const selectedDate = new Date(`${selectedDay}T00:00:00`);

  const openEditor = (existing: Row | null) => {
    setEditorNotice(null);
    const draft = existing ? draftOf(existing) : { ...newDraft(selectedDay), scope: roomId ? ("room" as const) : ("personal" as const) };
    setEditor({ draft, existing });
  };

  const save = async (draft: ScheduleDraft) => {
    if (!editor) return;
    setBusy(true);
    const outcome = await saveDraft(services, draft, { existing: editor.existing, roomId, googleConnected: connected });
    setBusy(false);
    if (!outcome.ok) return setEditorNotice(outcome.messageKey);
    setEditor(null);
    setSelectedDay(draft.date);
    notifyDataChanged("schedule", { source: CALENDAR_SOURCE });
    setNotice(outcome.reconsent ? { key: "calendar.draft.roomSyncReconsent", warning: true } : { key: "calendar.draft.saved" });
    reload(true);
  };

  const remove = async (schedule: Row) => {
    setBusy(true);
    const outcome = await deleteSchedule(services, schedule);
    setBusy(false);
    if (!outcome.ok) {
      if (editor) setEditorNotice(outcome.messageKey);
      else setNotice({ key: outcome.messageKey, warning: true });
      return;
    }
    setEditor(null);
    notifyDataChanged("schedule", { source: CALENDAR_SOURCE });
    setNotice({ key: "calendar.draft.deleted" });
    reload(true);
  };

  const goToMonth = (next: Month) => {
    setMonth(next);
    const now = today();
    setSelectedDay(dayKey(next.year === now.getFullYear() && next.month === now.getMonth() ? now : new Date(next.year, next.month, 1)));
  };

  return (
    <section class="calendar-page" aria-labelledby="calendar-title">
      <header class="calendar-head">
        <div>
          <h1 id="calendar-title" class="page-title">
            {t("calendar.page.title")}
          </h1>
          <p class="calendar-scope">{roomName ? t("calendar.page.scopeRoom", { name: roomName }) : t("calendar.page.scopePersonal")}</p>
        </div>
        <select class="input calendar-room" aria-label={t("calendar.page.scopeChoice")} value={roomId ?? ""} onChange={(event) => chooseRoom((event.target as HTMLSelectElement).value)}>
          <option value="">{t("calendar.page.personal")}</option>
          {(data?.rooms ?? []).map((room) => (
            <option key={String(room.id)} value={String(room.id)}>
              {String(room.name ?? room.id)}
            </option>
          ))}
          {roomId && data && !data.rooms.some((room) => String(room.id) === roomId) ? <option value={roomId}>{roomName}</option> : null}
        </select>
      </header>

      <div class="calendar-google" aria-label={t("calendar.google.label")} role="group">
        <span class="calendar-google-state">
          {connection === null ? t("calendar.google.checking") : connected ? t("calendar.google.connectedAs", { email: connection.email || "Google" }) : t("calendar.google.notConnected")}
        </span>
        {connected ? (
          <>
            <button type="button" class="button is-primary" disabled={busy} onClick={() => void googleAction("sync")}>
              {t("calendar.google.sync")}
            </button>
            <button type="button" class="button" disabled={busy} onClick={() => void googleAction("pull")}>
              {t("calendar.google.pull")}
            </button>
            <button type="button" class="button" disabled={busy} onClick={() => void googleAction("push")}>
              {t("calendar.google.push")}
            </button>
            <button type="button" class="button is-quiet" disabled={busy} onClick={() => void googleAction("disconnect")}>
              {t("calendar.google.disconnect")}
            </button>
          </>
        ) : connection !== null ? (
          <button type="button" class="button" disabled={busy} onClick={() => void googleAction("connect")}>
            {t("calendar.google.connect")}
          </button>
        ) : null}
      </div>

      {notice ? (
        <p class={`notice${notice.warning ? " is-warning" : ""}`} role={notice.warning ? "alert" : "status"}>
          {t(notice.key, notice.values)}
        </p>
      ) : null}
      {data?.stale ? (
        <p class="notice is-warning" role="alert">
          {t("calendar.page.reloadFailed")}
        </p>
      ) : null}

      <div class="calendar-month-bar">
        <button type="button" class="button" onClick={() => goToMonth(shiftMonth(month, -1))}>
          {t("calendar.month.previous")}
        </button>
        <h2 class="calendar-month-label" aria-live="polite">
          {monthLabel}
        </h2>
        <button type="button" class="button" onClick={() => goToMonth(shiftMonth(month, 1))}>
          {t("calendar.month.next")}
        </button>
        <button type="button" class="button is-quiet" onClick={() => goToMonth(monthOf(today()))}>
          {t("calendar.month.today")}
        </button>
      </div>

      {data ? (
        <div class="calendar-body">
          <div class="calendar-grid" role="group" aria-label={monthLabel}>
            {weekdays.map((name) => (
              <span key={name} class="calendar-weekday" aria-hidden="true">
                {name}
              </span>
            ))}
            {monthWeeks(month)
              .flat()
              .map((date) => {
                const key = dayKey(date);
                const count = byDay.get(key)?.length ?? 0;
                const outside = date.getMonth() !== month.month;
                return (
                  <button
                    key={key}
                    type="button"
                    class={`calendar-day${outside ? " is-outside" : ""}${key === dayKey(today()) ? " is-today" : ""}`}
                    aria-pressed={key === selectedDay}
                    aria-label={t("calendar.day.label", { date: dayLabel(date), count })}
                    onClick={() => setSelectedDay(key)}
                  >
                    <span class="calendar-day-number">{date.getDate()}</span>
                    {count > 0 ? <span class="calendar-day-count">{count}</span> : null}
                  </button>
                );
              })}
          </div>
          <section class="calendar-day-panel" aria-labelledby="calendar-day-title">
            <header class="calendar-day-head">
              <h2 id="calendar-day-title">{dayLabel(selectedDate)}</h2>
              <button type="button" class="button is-primary" onClick={() => openEditor(null)}>
                {t("calendar.draft.new")}
              </button>
            </header>
            {dayEntries.length === 0 ? (
              <p class="page-status">{t("calendar.day.empty")}</p>
            ) : (
              <ul class="list calendar-entries">
                {dayEntries.map((entry) => (
                  <li key={entry.key} class={`calendar-entry is-${entry.kind}`}>
                    <span class="calendar-entry-time">{entry.row.allDay ? t("calendar.entry.allDay") : timeLabel(entry.startsAt)}</span>
                    <span class="calendar-entry-title">{entry.title || "-"}</span>
                    <span class="calendar-entry-kind">{t(entry.kind === "google" ? "calendar.entry.google" : entry.kind === "room" ? "calendar.entry.roomEvent" : entry.row.roomId ? "calendar.entry.room" : "calendar.entry.personal")}</span>
                    {entry.kind === "schedule" ? (
                      <span class="calendar-entry-tools">
                        <button type="button" class="button is-quiet" aria-label={t("calendar.entry.editNamed", { title: entry.title || "-" })} onClick={() => openEditor(entry.row)}>
                          {t("calendar.entry.edit")}
                        </button>
                        <button type="button" class="button is-quiet" disabled={busy} aria-label={t("calendar.entry.deleteNamed", { title: entry.title || "-" })} onClick={() => void remove(entry.row)}>
                          {t("calendar.entry.delete")}
                        </button>
                      </span>
                    ) : null}
                  </li>
                ))}
              </ul>
            )}
          </section>
        </div>
      ) : (
        <PageStatus state={state} emptyKey="calendar.day.empty" errorKey="calendar.page.loadFailed" onRetry={() => reload(false)} />
      )}

      {editor ? (
        <ScheduleEditor
          draft={editor.draft}
          roomName={roomId ? roomName : null}
          busy={busy}
          notice={editorNotice}
          canDelete={editor.existing !== null}
          onSave={(draft) => void save(draft)}
          onDelete={() => editor.existing && void remove(editor.existing)}
          onClose={() => setEditor(null)}
        />
      ) : null}
    </section>
  );
}

function getRoomLabel(roomId: string): string {
  return getActiveProjectRoomId() === roomId ? (getActiveProjectRoomLabel() ?? roomId) : roomId;
}
