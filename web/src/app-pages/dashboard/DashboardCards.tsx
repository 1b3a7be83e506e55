// What each card of the home board shows from the dashboard's data. A card bound to a room shows
// only that room's rows.
import { projectRoomRoute } from "@/app-layout/project-room-route";
import { useI18n } from "@/i18n/i18n-provider";
import { formatNotificationContent, isNotificationInboxItem } from "@/notifications/notification-format";
import { focusByApp, getDeoverlappedActivityDurationSeconds } from "./activity-duration";
import { inRoom, type DashboardData, type Row } from "./dashboard-data";
import { durationParts, rowTitle, shortDateTime } from "./format";
import { QuickMemoCard } from "./QuickMemoCard";
import { TodayTodosCard } from "./TodayTodosCard";

const LIST_LIMIT = 5;

export function NoData() {
  const { t } = useI18n();
  return <p class="dashboard-card-empty">{t("dashboard.card.noData")}</p>;
}

function Duration({ seconds }: { seconds: number }) {
  const { t } = useI18n();
  return <>{t("dashboard.focus.duration", durationParts(seconds))}</>;
}

function TitledRows({ rows, timeField }: { rows: Row[]; timeField?: string }) {
  const { locale } = useI18n();
  if (rows.length === 0) return <NoData />;
  return (
    <ul class="dashboard-rows">
      {rows.slice(0, LIST_LIMIT).map((row, index) => (
        <li key={String(row.id ?? index)}>
          <span class="dashboard-row-title">{rowTitle(row) || "-"}</span>
          {timeField && row[timeField] ? <span class="dashboard-row-meta">{shortDateTime(row[timeField], locale)}</span> : null}
        </li>
      ))}
    </ul>
  );
}

const byTime = (field: string) => (a: Row, b: Row) => (Date.parse(a[field] ?? "") || 0) - (Date.parse(b[field] ?? "") || 0);
const newestFirst = (a: Row, b: Row) => (Date.parse(b.updatedAt ?? b.createdAt ?? "") || 0) - (Date.parse(a.updatedAt ?? a.createdAt ?? "") || 0);

function TodaySummary({ data }: { data: DashboardData }) {
  const { t } = useI18n();
  const focus = data.activity ? getDeoverlappedActivityDurationSeconds(data.activity) : null;
  const count = (value: unknown) => (Array.isArray(value) ? value.length : 0);
  return (
    <dl class="dashboard-figures">
      <div>
        <dt>{t("dashboard.summary.tasks")}</dt>
        <dd>{count(data.work.todayTasks)}</dd>
      </div>
      <div>
        <dt>{t("dashboard.summary.schedules")}</dt>
        <dd>{count(data.work.todaySchedules)}</dd>
      </div>
      <div>
        <dt>{t("dashboard.summary.deadlines")}</dt>
        <dd>{count(data.work.upcomingDeadlines)}</dd>
      </div>
      <div>
        <dt>{t("dashboard.summary.unread")}</dt>
        <dd>{Number(data.work.unreadNotificationCount) || 0}</dd>
      </div>
      <div>
        <dt>{t("dashboard.summary.focus")}</dt>
        <dd>{focus === null ? "-" : <Duration seconds={focus} />}</dd>
      </div>
    </dl>
  );
}

function FocusStats({ data, roomId }: { data: DashboardData; roomId?: string }) {
  const { t } = useI18n();
  if (!data.activity) return <NoData />;
  const records = inRoom(data.activity as Row[], roomId);
  const apps = focusByApp(records, t("dashboard.activity.appFallback"));
  return (
    <div class="dashboard-focus">
      <p class="dashboard-figure">
        <Duration seconds={getDeoverlappedActivityDurationSeconds(records)} />
      </p>
      {apps.length === 0 ? (
        <NoData />
      ) : (
        <ul class="dashboard-rows">
          {apps.slice(0, LIST_LIMIT).map((app) => (
            <li key={app.appName}>
              <span class="dashboard-row-title">{app.appName}</span>
              <span class="dashboard-row-meta">
                <Duration seconds={app.seconds} />
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function RoomProgress({ data, roomId }: { data: DashboardData; roomId?: string }) {
  const { t } = useI18n();
  if (!data.rooms || !data.tasks) return <NoData />;
  const rooms = roomId ? data.rooms.filter((room) => room.id === roomId) : data.rooms;
  if (rooms.length === 0) return <NoData />;
  return (
    <ul class="dashboard-rows">
      {rooms.slice(0, LIST_LIMIT).map((room) => {
        const tasks = inRoom(data.tasks, String(room.id));
        const done = tasks.filter((task) => task.status === "DONE").length;
        const percent = tasks.length ? Math.round((done / tasks.length) * 100) : 0;
        return (
          <li key={String(room.id)} class="dashboard-progress">
            <span class="dashboard-row-title">{String(room.name ?? "")}</span>
            <span class="dashboard-row-meta">{t("dashboard.progress.summary", { done, total: tasks.length })}</span>
            <progress max={100} value={percent} aria-label={t("dashboard.progress.label", { name: String(room.name ?? ""), percent })} />
          </li>
        );
      })}
    </ul>
  );
}

function Heatmap({ data }: { data: DashboardData }) {
  const { t } = useI18n();
  if (!data.heatmap) return <NoData />;
  const days = data.heatmap
    .map((day) => ({ date: String(day.date ?? ""), value: Number(day.count ?? day.value ?? day.seconds ?? 0) || 0 }))
    .filter((day) => day.date);
  const active = days.filter((day) => day.value > 0).length;
  const top = Math.max(1, ...days.map((day) => day.value));
  return (
    <div class="dashboard-heatmap-wrap">
      <p class="dashboard-row-meta">{t("dashboard.heatmap.summary", { active, days: days.length })}</p>
      <div class="dashboard-heatmap" role="img" aria-label={t("dashboard.heatmap.summary", { active, days: days.length })}>
        {days.map((day) => (
          <span key={day.date} class={`dashboard-heat is-${Math.ceil((day.value / top) * 4)}`} title={`${day.date}: ${day.value}`} />
        ))}
      </div>
    </div>
  );
}

function Linked({ rows, href, empty }: { rows: { id: string; label: string; href: string }[]; href?: string; empty?: boolean }) {
  const { t } = useI18n();
  return (
    <>
      {rows.length === 0 || empty ? (
        <NoData />
      ) : (
        <ul class="dashboard-rows">
          {rows.slice(0, LIST_LIMIT).map((row) => (
            <li key={row.id}>
              <a class="dashboard-row-title" href={row.href}>
                {row.label}
              </a>
            </li>
          ))}
        </ul>
      )}
      {href ? (
        <a class="dashboard-card-more" href={href}>
          {t("dashboard.card.more")}
        </a>
      ) : null}
    </>
  );
}

export function CardBody({
  id,
  data,
  roomId,
  onChanged,
}: {
  id: string;
  data: DashboardData;
  roomId?: string;
  onChanged(): void;
}) {
  const { t } = useI18n();
  switch (id) {
    case "today-summary":
      return <TodaySummary data={data} />;
    case "today-todos":
      return <TodayTodosCard tasks={data.tasks} roomId={roomId} onChanged={onChanged} />;
    case "schedule":
      return data.schedules ? <TitledRows rows={inRoom(data.schedules, roomId).sort(byTime("startsAt"))} timeField="startsAt" /> : <NoData />;
    case "room-progress":
      return <RoomProgress data={data} roomId={roomId} />;
    case "focus-stats":
      return <FocusStats data={data} roomId={roomId} />;
    case "agent-queue":
      return data.suggestions ? (
        <>
          <p class="dashboard-figure">{t("dashboard.agentQueue.count", { count: data.suggestions.length })}</p>
          <a class="dashboard-card-more" href="/app/agent">
            {t("dashboard.agentQueue.open")}
          </a>
        </>
      ) : (
        <NoData />
      );
    case "recent-resources":
      return data.resources ? (
        <Linked
          rows={inRoom(data.resources, roomId)
            .sort(newestFirst)
            .map((row) => ({ id: String(row.id), label: rowTitle(row) || "-", href: `/app/resources?resourceId=${encodeURIComponent(String(row.id))}` }))}
          href="/app/resources"
        />
      ) : (
        <NoData />
      );
    case "quick-memo":
      return <QuickMemoCard roomId={roomId} />;
    case "project-rooms":
      return data.rooms ? (
        <Linked rows={data.rooms.map((room) => ({ id: String(room.id), label: String(room.name ?? ""), href: projectRoomRoute(String(room.id)) }))} href="/app/project-rooms" />
      ) : (
        <NoData />
      );
    case "upcoming-deadlines":
      return <TitledRows rows={inRoom(Array.isArray(data.work.upcomingDeadlines) ? data.work.upcomingDeadlines : [], roomId).sort(byTime("dueAt"))} timeField="dueAt" />;
    case "pending-approval":
      return data.suggestions ? (
        <Linked rows={data.suggestions.map((row) => ({ id: String(row.id), label: rowTitle(row) || String(row.suggestionType ?? "-"), href: "/app/agent" }))} href="/app/agent" />
      ) : (
        <NoData />
      );
    case "notifications":
      return data.notifications ? (
        <TitledRows
          rows={data.notifications.filter(isNotificationInboxItem).map((row) => ({ ...row, title: formatNotificationContent(t, row).title }))}
          timeField="createdAt"
        />
      ) : (
        <NoData />
      );
    case "activity-heatmap":
      return <Heatmap data={data} />;
    default:
      return <NoData />;
  }
}
