// A project room's work page: the task board, the work breakdown with its schedule chart, the
// assistant's candidates, and the room's settings, members and invitations. The page keeps a
// working copy, shows each change at once and says whether the service took it. Without a room in
// the address there is nothing to show but the way back to the list.
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { failedLoad, type LoadState } from "../load-state";
import { withinLimit } from "../page-load-limit";
import { mergeTaskAnswer, moveTarget, withTask, type ColumnKey, type RoomTask } from "./work/board";
import { createRoomCalendarPush, type RoomCalendarPush, type SyncLine } from "./work/calendar-push";
import { CandidatesPanel } from "./work/CandidatesPanel";
import { RoomSettingsPanel } from "./work/RoomSettingsPanel";
import { WbsPanel } from "./work/WbsPanel";
import {
  chartWindow,
  defaultRange,
  deleteRefusal,
  isLocalWbsId,
  moveWbsItem,
  newWbsItem,
  normaliseRange,
  scheduleOfItem,
  type RoomSchedule,
  type WbsItem,
  type WbsRange,
} from "./work/wbs";
import { WorkBoard } from "./work/WorkBoard";
import { completeOwnMember, defaultWorkServices, type RoomMember, type WorkRoom, type WorkServices, type WorkUser } from "./work/work-services";
import "./work/room-work.css";

const PAGE_SOURCE = "room-work-page";
const FOCUS_RELOAD_MS = 30000;

type Tab = "board" | "wbs" | "candidates" | "settings";
const TABS: { key: Tab; labelKey: string }[] = [
  { key: "board", labelKey: "room.work.tab.board" },
  { key: "wbs", labelKey: "room.work.tab.wbs" },
  { key: "candidates", labelKey: "room.work.tab.candidates" },
  { key: "settings", labelKey: "room.work.tab.settings" },
];

export interface WorkData {
  user: WorkUser | null;
  room: WorkRoom;
  members: RoomMember[];
  tasks: RoomTask[];
  wbsItems: WbsItem[];
}

export interface WorkNotice {
  tone: "ok" | "error";
  text: string;
}

export function roomIdOfWorkAddress(search: string, path = ""): string | null {
  const byPath = /^\/app\/project-rooms\/([^/]+)\/work\/?$/.exec(path);
  if (byPath) return decodeURIComponent(byPath[1]).trim() || null;
  return new URLSearchParams(search).get("roomId")?.trim() || null;
}

export function RoomWorkPage({
  search = window.location.search,
  path = window.location.pathname,
  services: given,
}: {
  search?: string;
  path?: string;
  services?: WorkServices;
}) {
  const { t } = useI18n();
  const roomId = roomIdOfWorkAddress(search, path);
  if (!roomId) {
    return (
      <section class="page-status" role="alert">
        <span>{t("room.work.loadFailed")}</span>
        <a class="button" href="/app/project-rooms">
          {t("room.work.backToList")}
        </a>
      </section>
    );
  }
  return <RoomWork roomId={roomId} services={given} />;
}

function RoomWork({ roomId, services: given }: { roomId: string; services?: WorkServices }) {
  const services = useMemo(() => given ?? defaultWorkServices(), [given]);
  const { t } = useI18n();
  const [state, setState] = useState<LoadState<WorkData>>({ kind: "loading" });
  const [tab, setTab] = useState<Tab>("board");
  const [notice, setNotice] = useState<WorkNotice | null>(null);
  const [schedules, setSchedules] = useState<RoomSchedule[]>([]);
  const [localRanges, setLocalRanges] = useState<Record<string, WbsRange>>({});
  const [sync, setSync] = useState<SyncLine>({ kind: "checking" });
  const [selectedWbsId, setSelectedWbsId] = useState<string | null>(null);
  const dataRef = useRef<WorkData | null>(null);
  dataRef.current = state.kind === "ready" ? state.data : null;
  const schedulesRef = useRef(schedules);
  schedulesRef.current = schedules;
  const lastLoad = useRef(Date.now());
  const mounted = useRef(true);
  const pushRef = useRef<RoomCalendarPush | null>(null);
  const window_ = useMemo(() => chartWindow(new Date()), []);

  const update = useCallback((change: (data: WorkData) => WorkData) => {
    setState((current) => (current.kind === "ready" ? { kind: "ready", data: change(current.data) } : current));
  }, []);

  const loadSchedules = useCallback(async () => {
    try {
      const found = await services.listSchedules(roomId, window_.from, window_.to);
      if (mounted.current) setSchedules(found);
      return found;
    } catch {
      return null;
    }
  }, [services, roomId, window_]);

  // Only the newest load may change the page, late answers included.
  const loadRun = useRef(0);
  const load = useCallback(
    async (quiet: boolean) => {
      const run = ++loadRun.current;
      const current = () => mounted.current && run === loadRun.current;
      if (!quiet) setState({ kind: "loading" });
      // A first load inside the shell waits only so long for the user and the room: the stored
      // user and the cached room stand in, and the real answers replace them when they come.
      const limit = quiet ? null : await services.firstLoadLimitMs();
      if (!current()) return;
      lastLoad.current = Date.now();
      const userLoad = services.getMe();
      const roomLoad = services.getRoom(roomId);
      const members = services.listMembers(roomId).catch((error: unknown) => {
        if ((error as { status?: number } | null)?.status === 401) throw error;
        return [] as RoomMember[];
      });
      try {
        const [userFirst, roomFirst, board, memberList] = await Promise.all([
          withinLimit(userLoad, limit),
          withinLimit(roomLoad, limit),
          services.getBoard(roomId),
          members,
        ]);
        const standInRoom = roomFirst.late ? await services.cachedRoom(roomId) : null;
        const user = userFirst.late ? services.storedUser() : userFirst.value;
        // Without a cached room there is nothing to show the room by: its answer is waited for.
        const room = roomFirst.late ? (standInRoom ?? (await roomLoad)) : roomFirst.value;
        if (!current()) return;
        services.setActiveRoom(room.id ?? roomId, room.name ?? null);
        setState({
          kind: "ready",
          data: { user, room: { ...room, id: room.id ?? roomId }, members: completeOwnMember(memberList, user), tasks: board.tasks, wbsItems: board.wbsItems },
        });
        const lateFailure = (error: unknown) => {
          if (current() && (error as { status?: number } | null)?.status === 401) setState({ kind: "auth" });
        };
        if (userFirst.late)
          userLoad.then((answer) => current() && update((data) => ({ ...data, user: answer, members: completeOwnMember(data.members, answer) })), lateFailure);
        if (standInRoom)
          roomLoad.then((answer) => {
            if (!current()) return;
            services.setActiveRoom(answer.id ?? roomId, answer.name ?? null);
            update((data) => ({ ...data, room: { ...answer, id: answer.id ?? roomId } }));
          }, lateFailure);
      } catch (error) {
        if (!current()) return;
        setState((shown) => (quiet && shown.kind === "ready" && (error as { status?: number } | null)?.status !== 401 ? shown : failedLoad(error)));
      }
      void loadSchedules();
    },
    [services, roomId, loadSchedules, update],
  );

  useEffect(() => {
    mounted.current = true;
    void load(false);
    return () => {
      mounted.current = false;
    };
  }, [load]);

  // The chart's sync line and the room's push to Google Calendar.
  useEffect(() => {
    let live = true;
    const connection = services.googleConnected().catch(() => false);
    const push = createRoomCalendarPush({
      roomId,
      storage: services.sessionStore,
      isConnected: () => connection,
      push: () => services.pushUnsynced(window_.from, window_.to),
      onPushed: (answer) => {
        const pushed = (Array.isArray(answer) ? answer : ((answer as { schedules?: unknown } | null)?.schedules ?? [])) as RoomSchedule[];
        const mine = pushed.filter((schedule) => schedule && schedule.roomId === roomId && schedule.syncStatus === "SYNCED");
        if (mine.length && live)
          setSchedules((current) => [...current.filter((schedule) => !mine.some((entry) => entry.id === schedule.id)), ...mine]);
      },
    });
    pushRef.current = push;
    void connection.then((connected) => {
      if (!live) return;
      setSync(connected ? { kind: "recording" } : { kind: "off" });
      if (connected) void push.atLoad();
    });
    return () => {
      live = false;
      push.stop();
      pushRef.current = null;
    };
  }, [services, roomId, window_]);

  // The sync line follows the range schedules once the connection is known.
  const syncLine: SyncLine = useMemo(() => {
    if (sync.kind === "off" || sync.kind === "checking") return sync;
    const failed = schedules.filter((schedule) => schedule.wbsItemId && schedule.syncStatus === "SYNC_FAILED").length;
    return failed ? { kind: "pending", count: failed } : { kind: "recording" };
  }, [sync, schedules]);
  // A quiet reload when the window comes back after a while.
  useEffect(() => {
    const onFocus = () => {
      if (document.visibilityState === "hidden" || Date.now() - lastLoad.current < FOCUS_RELOAD_MS) return;
      void load(true);
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
    };
  }, [load]);

  const say = (key: string, tone: "ok" | "error" = "ok", values?: Record<string, string | number>) => setNotice({ tone, text: t(key, values) });
  const announceTodo = () => notifyDataChanged("todo", { source: PAGE_SOURCE });

  // Tasks.
  const createTask = async (status: string, title: string) => {
    const text = title.trim();
    if (!text) return;
    const body: { status: string; title: string; wbsItemId?: string } = { status, title: text };
    if (selectedWbsId) body.wbsItemId = selectedWbsId;
    const localId = `local-task-${Date.now()}`;
    update((data) => ({ ...data, tasks: [...data.tasks, { id: localId, title: text, status, wbsItemId: body.wbsItemId ?? null }] }));
    say("room.workBoard.noticeTaskSaving");
    try {
      const created = await services.createTask(roomId, body);
      update((data) => ({ ...data, tasks: data.tasks.map((task) => (task.id === localId ? { ...task, ...created } : task)) }));
      say("room.workBoard.noticeTaskSaved");
    } catch {
      say("room.workBoard.noticeTaskServerPending", "error");
    }
    announceTodo();
  };

  const moveTask = async (task: RoomTask, column: ColumnKey) => {
    const status = moveTarget(task, column);
    if (!status) return;
    update((data) => ({ ...data, tasks: withTask(data.tasks, task.id, { status }) }));
    try {
      await services.updateTask(task.id, { status });
    } catch {
      // The card stays where it was dropped.
      say("room.workBoard.noticeServerPending", "error");
    }
    announceTodo();
  };

  const changeTask = async (task: RoomTask, change: Partial<RoomTask>, pendingKey: string) => {
    const previous: Partial<RoomTask> = {};
    for (const key of Object.keys(change) as (keyof RoomTask)[]) (previous as Record<string, unknown>)[key] = task[key] ?? null;
    update((data) => ({ ...data, tasks: withTask(data.tasks, task.id, change) }));
    try {
      const answer = await services.updateTask(task.id, change);
      update((data) => ({ ...data, tasks: data.tasks.map((entry) => (entry.id === task.id ? mergeTaskAnswer(entry, change, answer) : entry)) }));
    } catch {
      update((data) => ({ ...data, tasks: withTask(data.tasks, task.id, previous) }));
      say(pendingKey, "error");
    }
    announceTodo();
  };

  // The work breakdown.
  const rangeSaved = () => pushRef.current?.afterRangeChange();

  // One save at a time per item, so that a quick second change finds the schedule the first made.
  const rangeSaves = useRef(new Map<string, Promise<boolean>>());
  const saveRange = (item: WbsItem, range: WbsRange): Promise<boolean> => {
    const previous = rangeSaves.current.get(item.id) ?? Promise.resolve(true);
    const next = previous.then(() => saveRangeNow(item, range));
    rangeSaves.current.set(item.id, next);
    return next;
  };

  const saveRangeNow = async (item: WbsItem, range: WbsRange): Promise<boolean> => {
    if (isLocalWbsId(item.id)) {
      setLocalRanges((current) => ({ ...current, [item.id]: range }));
      return true;
    }
    setLocalRanges((current) => ({ ...current, [item.id]: range }));
    const schedule = scheduleOfItem(schedulesRef.current, item.id);
    const times = { allDay: true, endsAt: range.endsAt.toISOString(), startsAt: range.startsAt.toISOString() };
    try {
      const saved = schedule
        ? await services.updateSchedule(schedule.id, times)
        : await services.createSchedule({ ...times, roomId, title: item.title, wbsItemId: item.id });
      const merged: RoomSchedule = { ...(schedule ?? {}), ...times, roomId, wbsItemId: item.id, ...(saved ?? {}), id: saved?.id ?? schedule?.id ?? `range-${item.id}` };
      // Kept in the reference at once: the next save of this item reads it before a render.
      schedulesRef.current = [...schedulesRef.current.filter((entry) => entry.id !== merged.id), merged];
      setSchedules(schedulesRef.current);
      setLocalRanges((current) => {
        const next = { ...current };
        delete next[item.id];
        return next;
      });
      say("wbs.gantt.notice.rangeSaved");
      rangeSaved();
      return true;
    } catch {
      say("wbs.gantt.notice.rangeServerPending", "error");
      return false;
    }
  };

  // Shown at once, so that a bar let go after a drag stays where it was put.
  const changeRange = (item: WbsItem, start: Date, end: Date) => {
    const range = normaliseRange(start, end);
    setLocalRanges((current) => ({ ...current, [item.id]: range }));
    void saveRange(item, range);
  };

  // The item is shown at once; the service's answer replaces it when it comes.
  const addWbs = (parentId: string | null, title: string, day: Date): boolean => {
    const text = title.trim();
    const data = dataRef.current;
    if (!text) {
      say("wbs.gantt.notice.nameRequired", "error");
      return false;
    }
    if (!data) return false;
    const local = newWbsItem(data.wbsItems, { roomId, parentId, title: text });
    const range = defaultRange(day);
    update((current) => ({ ...current, wbsItems: [...current.wbsItems, local] }));
    setLocalRanges((current) => ({ ...current, [local.id]: range }));
    services.createWbsItem(roomId, { orderNo: local.orderNo, parentId, title: text }).then(
      (created) => {
        if (!mounted.current) return;
        const item: WbsItem = { ...local, ...created, parentId: created?.parentId ?? parentId };
        update((current) => ({ ...current, wbsItems: current.wbsItems.map((entry) => (entry.id === local.id ? item : entry)) }));
        setLocalRanges((current) => {
          const next = { ...current };
          delete next[local.id];
          return next;
        });
        setSelectedWbsId((selected) => (selected === local.id ? item.id : selected));
        void saveRange(item, range);
      },
      () => mounted.current && say("wbs.gantt.notice.serverSavePending", "error"),
    );
    return true;
  };

  const moveWbs = async (item: WbsItem, direction: "up" | "down") => {
    const data = dataRef.current;
    if (!data) return;
    const before = data.wbsItems;
    const moved = moveWbsItem(before, item.id, direction);
    if (!moved.changed) return;
    update((current) => ({ ...current, wbsItems: moved.items }));
    if (!moved.reorder) {
      say("wbs.gantt.notice.orderSavedLocal");
      return;
    }
    try {
      await services.reorderWbs(roomId, moved.reorder);
    } catch {
      update((current) => ({ ...current, wbsItems: before }));
      say("wbs.gantt.notice.orderServerPending", "error");
    }
  };

  const editWbs = async (item: WbsItem, change: Partial<WbsItem>) => {
    update((current) => ({ ...current, wbsItems: current.wbsItems.map((entry) => (entry.id === item.id ? { ...entry, ...change } : entry)) }));
    if (isLocalWbsId(item.id)) return;
    try {
      await services.updateWbsItem(item.id, change);
    } catch {
      update((current) => ({ ...current, wbsItems: current.wbsItems.map((entry) => (entry.id === item.id ? item : entry)) }));
      say("wbs.gantt.notice.serverSavePending", "error");
    }
  };

  const deleteWbs = async (item: WbsItem) => {
    const data = dataRef.current;
    if (!data) return;
    if (deleteRefusal(data.wbsItems, item.id)) {
      say("wbs.gantt.notice.groupHasTasks", "error");
      return;
    }
    const dropItem = () => {
      update((current) => ({ ...current, wbsItems: current.wbsItems.filter((entry) => entry.id !== item.id) }));
      if (selectedWbsId === item.id) setSelectedWbsId(null);
    };
    if (isLocalWbsId(item.id)) {
      dropItem();
      say("wbs.gantt.notice.deleted");
      return;
    }
    const schedule = scheduleOfItem(schedulesRef.current, item.id);
    let scheduleGone = true;
    if (schedule) {
      try {
        await services.removeSchedule(schedule.id);
      } catch (error) {
        scheduleGone = (error as { status?: number } | null)?.status === 404;
      }
      if (scheduleGone) {
        setSchedules((current) => current.filter((entry) => entry.id !== schedule.id));
        notifyDataChanged("schedule", { source: PAGE_SOURCE });
      }
    }
    try {
      await services.removeWbsItem(item.id);
    } catch {
      if (schedule && scheduleGone) setSchedules((current) => [...current, schedule]);
      say("wbs.gantt.notice.deleteFailedWbsOnly", "error");
      return;
    }
    dropItem();
    rangeSaved();
    say(scheduleGone ? "wbs.gantt.notice.deleted" : "wbs.gantt.notice.deletedCalendarPending", scheduleGone ? "ok" : "error");
  };

  if (state.kind === "loading") {
    return (
      <p class="page-status" role="status">
        {t("common.loading")}
      </p>
    );
  }
  if (state.kind === "auth") {
    return (
      <section class="page-status room-work-auth">
        <h1 class="page-title">{t("room.work.authTitle")}</h1>
        <a class="button is-primary" href="/login">
          {t("common.login")}
        </a>
      </section>
    );
  }
  if (state.kind !== "ready") {
    return (
      <div class="notice is-warning page-status" role="alert">
        <span>{(state.kind === "offline" && state.message) || t("room.work.loadFailed")}</span>
        <button type="button" class="button" onClick={() => void load(false)}>
          {t("room.work.reload")}
        </button>
      </div>
    );
  }

  const data = state.data;
  return (
    <section class="room-work" aria-labelledby="room-work-title">
      <header class="room-work-head">
        <div class="room-work-heading">
          <h1 id="room-work-title" class="page-title">
            {data.room.name}
          </h1>
          <span class="room-work-client">
            {data.room.clientName ? t("room.work.client", { name: data.room.clientName }) : t("room.work.noClient")}
            {" · "}
            {t(data.room.status === "CLOSED" ? "room.work.statusClosed" : "room.work.statusActive")}
          </span>
        </div>
        <nav class="room-work-tabs" aria-label={t("room.work.tabs")}>
          {TABS.map((entry) => (
            <button
              key={entry.key}
              type="button"
              class={tab === entry.key ? "choice is-chosen" : "choice"}
              aria-pressed={tab === entry.key}
              onClick={() => setTab(entry.key)}
            >
              {t(entry.labelKey)}
            </button>
          ))}
        </nav>
      </header>
      <p class={notice?.tone === "error" ? "notice is-warning room-work-notice" : "notice room-work-notice"} role="status" hidden={!notice}>
        {notice?.text ?? ""}
      </p>
      {tab === "board" && (
        <WorkBoard
          tasks={data.tasks}
          members={data.members}
          wbsItems={data.wbsItems}
          selectedWbsId={selectedWbsId}
          onSelectWbs={setSelectedWbsId}
          onCreate={createTask}
          onMove={moveTask}
          onChange={changeTask}
        />
      )}
      {tab === "wbs" && (
        <WbsPanel
          items={data.wbsItems}
          tasks={data.tasks}
          schedules={schedules}
          localRanges={localRanges}
          sync={syncLine}
          selectedId={selectedWbsId}
          onSelect={setSelectedWbsId}
          onAdd={addWbs}
          onMove={moveWbs}
          onEdit={editWbs}
          onDelete={deleteWbs}
          onRange={changeRange}
        />
      )}
      {tab === "candidates" && (
        <CandidatesPanel
          roomId={roomId}
          services={services}
          onApproved={() => {
            void load(true);
            announceTodo();
          }}
        />
      )}
      {tab === "settings" && (
        <RoomSettingsPanel
          room={data.room}
          members={data.members}
          user={data.user}
          services={services}
          onRoom={(room) => update((current) => ({ ...current, room: { ...current.room, ...room } }))}
          onMembers={(members) => update((current) => ({ ...current, members }))}
        />
      )}
    </section>
  );
}
