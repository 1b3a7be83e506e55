// The AI inbox: the assistant's suggestions to review, daily summaries and generated documents of
// one project room or of the user, with the jobs that make new ones.
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { setActiveProjectRoomId } from "@/startup/active-project-room";
import { readWindowsProjectRoomsCache, writeWindowsProjectRoomsCache } from "@/startup/room-list-caches";
import { failedLoad, type LoadState } from "../load-state";
import { initialPageRoomId, useFollowActiveRoom } from "../follow-active-room";
import { PageStatus } from "../PageStatus";
import { firstLoadLimitMs, withinLimit } from "../page-load-limit";
import { DocumentReader } from "./DocumentReader";
import { FEED_FILTERS, buildFeed, filterCounts, matchesFilter, relativeTime, utcDate, type FeedFilter, type FeedItem } from "./inbox-feed";
import { defaultInboxServices, jobIdOf, loadInbox, type InboxData, type InboxServices, type ReviewAction } from "./inbox-data";
import { watchAgentJob, type JobUpdate } from "./job-watch";
import "./agent-inbox.css";
import { keepPageChoice } from "@/routing/history";

export const INBOX_SOURCE = "agent-inbox";

const FILTER_KEY: Record<FeedFilter, string> = {
  ALL: "agent.filter.all",
  requirement: "agent.filter.requirement",
  task: "agent.filter.task",
  schedule: "agent.filter.schedule",
  document: "agent.filter.document",
  daily: "agent.filter.daily",
  HELD: "agent.filter.held",
  APPLIED: "agent.filter.applied",
};

const KIND_KEY: Record<FeedItem["kind"], string> = {
  suggestion: "agent.kind.suggestion",
  "confirmed-requirement": "agent.kind.confirmedRequirement",
  "contract-reference": "agent.kind.contractReference",
  "daily-summary": "agent.kind.dailySummary",
  "generated-document": "agent.kind.generatedDocument",
  "ai-document": "agent.kind.aiDocument",
};

const REVIEW_DONE_KEY: Record<ReviewAction, string> = {
  APPROVE: "agent.notice.approved",
  HOLD: "agent.notice.held",
  REJECT: "agent.notice.rejected",
};

const REVIEW_LABEL_KEYS: Record<ReviewAction, [label: string, named: string]> = {
  APPROVE: ["agent.review.approve", "agent.review.approveNamed"],
  HOLD: ["agent.review.hold", "agent.review.holdNamed"],
  REJECT: ["agent.review.reject", "agent.review.rejectNamed"],
};

type Notice = { key: string; values?: Record<string, string | number>; text?: string; tone: "ok" | "warning" };


export function AgentInboxPage({
  services: given,
  limitMs,
  now = () => Date.now(),
}: {
  services?: InboxServices;
  limitMs?: number | null;
  now?: () => number;
}) {
  const { t, locale } = useI18n();
  const services = useRef(given ?? defaultInboxServices()).current;
  const [roomId, setRoomId] = useState<string | null>(initialPageRoomId);
  const [state, setState] = useState<LoadState<InboxData>>({ kind: "loading" });
  const [filter, setFilter] = useState<FeedFilter>("ALL");
  const [notice, setNotice] = useState<Notice | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [job, setJob] = useState<{ label: string; update: JobUpdate | null } | null>(null);
  const [reading, setReading] = useState<string | null>(null);
  const run = useRef(0);
  const stopJob = useRef<(() => void) | null>(null);

  const reload = useCallback(
    (quiet: boolean) => {
      const mine = ++run.current;
      const current = () => mine === run.current;
      const apply = (data: InboxData) => {
        if (!current()) return;
        setState({ kind: "ready", data });
        void writeWindowsProjectRoomsCache(data.rooms);
        const room = roomId ? data.rooms.find((item) => String(item.id) === roomId) : undefined;
        if (room) setActiveProjectRoomId(roomId, typeof room.name === "string" ? room.name : null);
      };
      const fail = (error: unknown) =>
        current() && setState((shown) => (quiet && shown.kind === "ready" && failedLoad(error).kind !== "auth" ? shown : failedLoad(error)));
      if (!quiet) setState({ kind: "loading" });
      const load = loadInbox(services, roomId);
      if (quiet) return void load.then(apply, fail);
      void (async () => {
        try {
          const first = await withinLimit(load, limitMs === undefined ? await firstLoadLimitMs() : limitMs);
          if (!first.late) return apply(first.value);
          const rooms = (await readWindowsProjectRoomsCache()) ?? [];
          if (current())
            setState({
              kind: "ready",
              data: { rooms, suggestions: [], dailySummaries: [], generatedDocuments: [], confirmedRequirements: [], contractReferences: [], aiDocuments: [] },
            });
          load.then(apply, fail);
        } catch (error) {
          fail(error);
        }
      })();
    },
    [services, roomId, limitMs],
  );
  useEffect(() => reload(false), [reload]);
  useFollowActiveRoom(roomId, setRoomId);
  useEffect(() => () => stopJob.current?.(), []);
  useDataRefresh({ domains: ["agent", "project-room"], ignoreSource: INBOX_SOURCE, onRefresh: () => reload(true) });

  const chooseRoom = (id: string) => {
    const next = id || null;
    setRoomId(next);
    keepPageChoice("roomId", next);
  };

  const act = async (key: string, change: () => Promise<unknown>, done: Notice) => {
    setBusy(key);
    setNotice(null);
    try {
      await change();
      notifyDataChanged("agent", { source: INBOX_SOURCE });
      setNotice(done);
      reload(true);
    } catch (error) {
      setNotice({ key: "agent.notice.actionFailed", text: error instanceof Error ? error.message : undefined, tone: "warning" });
    } finally {
      setBusy(null);
    }
  };

  const startJob = async (labelKey: string, start: () => Promise<unknown>) => {
    setNotice(null);
    setBusy(labelKey);
    try {
      const jobId = jobIdOf(await start());
      stopJob.current?.();
      if (!jobId) {
        setJob(null);
        reload(true);
        return;
      }
      setJob({ label: labelKey, update: null });
      stopJob.current = watchAgentJob(jobId, services, (update) => {
        if (update.kind === "running") return setJob({ label: labelKey, update });
        setJob(null);
        if (update.kind === "succeeded") {
          setNotice({ key: "agent.page.jobDone", tone: "ok" });
          notifyDataChanged("agent", { source: INBOX_SOURCE });
          reload(true);
        } else setNotice({ key: "agent.page.jobFailed", text: update.message ?? undefined, tone: "warning" });
      });
    } catch (error) {
      setNotice({ key: "agent.page.jobFailed", text: error instanceof Error ? error.message : undefined, tone: "warning" });
    } finally {
      setBusy(null);
    }
  };

  const data = state.kind === "ready" ? state.data : null;
  const feed = data ? buildFeed(data) : [];
  const counts = filterCounts(feed);
  const shown = feed.filter((item) => matchesFilter(item, filter));
  const roomName = data?.rooms.find((room) => String(room.id) === roomId)?.name;

  return (
    <section class="agent-inbox" aria-labelledby="agent-inbox-title">
      <header class="agent-inbox-head">
        <div>
          <h1 id="agent-inbox-title" class="page-title">
            {t("agent.page.title")}
          </h1>
          <p class="agent-inbox-scope">{roomId ? t("agent.page.scopeRoom", { name: String(roomName ?? roomId) }) : t("agent.page.scopePersonal")}</p>
        </div>
        <div class="agent-inbox-actions">
          <select class="input" aria-label={t("agent.page.scopeChoice")} value={roomId ?? ""} onChange={(event) => chooseRoom((event.target as HTMLSelectElement).value)}>
            <option value="">{t("agent.page.personal")}</option>
            {(data?.rooms ?? []).map((room) => (
              <option key={String(room.id)} value={String(room.id)}>
                {String(room.name ?? room.id)}
              </option>
            ))}
            {roomId && data && !roomName ? <option value={roomId}>{roomId}</option> : null}
          </select>
          <button type="button" class="button" disabled={busy !== null || job !== null} onClick={() => void startJob("agent.page.summarizeDay", () => services.summarizeDay(utcDate(new Date(now()))))}>
            {t("agent.page.summarizeDay")}
          </button>
          {roomId ? (
            <button type="button" class="button" disabled={busy !== null || job !== null} onClick={() => void startJob("agent.page.generateRequirements", () => services.generateRequirements(roomId))}>
              {t("agent.page.generateRequirements")}
            </button>
          ) : null}
        </div>
      </header>

      {job ? (
        <p class="notice agent-inbox-job" role="status">
          {t("agent.page.jobRunning", { job: t(job.label) })}
          {job.update?.kind === "running" && job.update.message ? ` · ${job.update.message}` : ""}
        </p>
      ) : null}
      {notice ? (
        <p class={`notice${notice.tone === "warning" ? " is-warning" : ""}`} role={notice.tone === "warning" ? "alert" : "status"}>
          {t(notice.key, notice.values)}
          {notice.text ? ` (${notice.text})` : ""}
        </p>
      ) : null}

      {data ? (
        <>
          <div class="agent-inbox-filters" role="group" aria-label={t("agent.filter.label")}>
            {FEED_FILTERS.map((name) => (
              <button key={name} type="button" class={`choice${filter === name ? " is-chosen" : ""}`} aria-pressed={filter === name} onClick={() => setFilter(name)}>
                {t(FILTER_KEY[name])} <span class="agent-inbox-count">{counts[name]}</span>
              </button>
            ))}
          </div>
          {shown.length === 0 ? (
            <p class="page-status">{t("agent.page.empty")}</p>
          ) : (
            <ul class="list agent-inbox-feed">
              {shown.map((item) => (
                <li key={item.key} class="agent-inbox-item" data-kind={item.kind}>
                  <div class="agent-inbox-item-head">
                    <span class="agent-inbox-kind">{t(KIND_KEY[item.kind])}</span>
                    {item.status === "HELD" ? <span class="agent-inbox-kind">{t("agent.filter.held")}</span> : null}
                    {item.time !== null ? <time dateTime={new Date(item.time).toISOString()}>{relativeTime(item.time, now(), locale, t)}</time> : null}
                  </div>
                  <h2 class="agent-inbox-item-title">{item.title || t("agent.page.untitled")}</h2>
                  {item.body ? <p class="agent-inbox-item-body">{item.body}</p> : null}
                  <ItemActions item={item} busy={busy} act={act} onRead={setReading} services={services} />
                </li>
              ))}
            </ul>
          )}
        </>
      ) : (
        <PageStatus state={state} emptyKey="agent.page.empty" errorKey="agent.page.loadFailed" onRetry={() => reload(false)} />
      )}
      {reading ? (
        <DocumentReader
          documentId={reading}
          services={services}
          onClose={() => setReading(null)}
          onDeleted={() => {
            setReading(null);
            notifyDataChanged("agent", { source: INBOX_SOURCE });
            reload(true);
          }}
        />
      ) : null}
    </section>
  );
}

function ItemActions({
  item,
  busy,
  act,
  onRead,
  services,
}: {
  item: FeedItem;
  busy: string | null;
  act: (key: string, change: () => Promise<unknown>, done: Notice) => Promise<void>;
  onRead: (id: string) => void;
  services: InboxServices;
}) {
  const { t } = useI18n();
  const name = item.title || t("agent.page.untitled");
  if (item.kind === "suggestion" && (item.status === "DRAFT" || item.status === "HELD")) {
    const actions: ReviewAction[] = item.status === "HELD" ? ["APPROVE", "REJECT"] : ["APPROVE", "HOLD", "REJECT"];
    return (
      <div class="agent-inbox-item-actions">
        {actions.map((action) => (
          <button
            key={action}
            type="button"
            class={`button${action === "APPROVE" ? " is-primary" : ""}`}
            disabled={busy !== null}
            aria-label={t(REVIEW_LABEL_KEYS[action][1], { name })}
            onClick={() => void act(item.key, () => services.reviewSuggestion(item.id, action), { key: REVIEW_DONE_KEY[action], tone: "ok" })}
          >
            {t(REVIEW_LABEL_KEYS[action][0])}
          </button>
        ))}
      </div>
    );
  }
  if (item.kind === "daily-summary" && item.status !== "APPROVED") {
    return (
      <div class="agent-inbox-item-actions">
        <button
          type="button"
          class="button is-primary"
          disabled={busy !== null}
          aria-label={t("agent.review.approveNamed", { name })}
          onClick={() => void act(item.key, () => services.approveDailySummary(item.id), { key: "agent.notice.approved", tone: "ok" })}
        >
          {t("agent.review.approve")}
        </button>
      </div>
    );
  }
  if (item.kind === "generated-document") {
    return (
      <div class="agent-inbox-item-actions">
        <button type="button" class="button" aria-label={t("agent.document.openNamed", { name })} onClick={() => onRead(item.id)}>
          {t("agent.document.open")}
        </button>
      </div>
    );
  }
  return null;
}
