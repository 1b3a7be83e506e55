// The list of the user's project rooms, each leading to its work page.
import { useCallback, useEffect, useState } from "preact/hooks";
import type { FrameRoom } from "@/app-layout/frame-services";
import { listItems, serviceRequest } from "@/app-layout/plain-request";
import { projectRoomRoute } from "@/app-layout/project-room-route";
import { useI18n } from "@/i18n/i18n-provider";
import { startRead } from "@/service/start-reads";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import "./project-rooms.css";

export const listProjectRooms = async (): Promise<FrameRoom[]> =>
  listItems<FrameRoom>(await startRead("page", "/api/project-rooms", () => serviceRequest("GET", "/api/project-rooms")));

export function ProjectRoomsPage({ load = listProjectRooms, inShell = isTauriRuntime() }: { load?: () => Promise<FrameRoom[]>; inShell?: boolean }) {
  const { t } = useI18n();
  const [state, setState] = useState<LoadState<FrameRoom[]>>({ kind: "loading" });

  const reload = useCallback(
    (quiet: boolean) => {
      if (!quiet) setState({ kind: "loading" });
      load().then(
        (rooms) => setState(rooms.length ? { kind: "ready", data: rooms } : { kind: "empty" }),
        // A quiet reload that fails keeps what is shown.
        (error: unknown) => setState((current) => (quiet && current.kind === "ready" ? current : failedLoad(error))),
      );
    },
    [load],
  );
  useEffect(() => reload(false), [reload]);
  useDataRefresh({ domains: ["project-room"], ignoreSource: "project-rooms-page", onRefresh: () => reload(true) });

  return (
    <section aria-labelledby="project-rooms-title">
      <header class="project-rooms-head">
        <h1 id="project-rooms-title" class="page-title">
          {t("room.list.title")}
        </h1>
        <a class="button is-primary" href="/app/project-rooms/new">
          {t("room.list.create")}
        </a>
      </header>
      {state.kind === "ready" ? (
        <ul class="list project-rooms-list">
          {state.data.map((room) => (
            <li key={room.id}>
              <a class="project-rooms-item" href={projectRoomRoute(room.id, "work", inShell)}>
                <span class="project-rooms-name">{room.name}</span>
                <span class="project-rooms-status">
                  {t(room.status === "ACTIVE" ? "layout.project.inProgress" : "layout.project.waiting")}
                </span>
              </a>
            </li>
          ))}
        </ul>
      ) : (
        <PageStatus state={state} emptyKey="room.list.empty" errorKey="room.list.loadFailed" onRetry={() => reload(false)} />
      )}
    </section>
  );
}
