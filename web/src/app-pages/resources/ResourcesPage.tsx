// The resource board: the personal one ("/app/resources") or a project room's. It lists the files
// kept by the service and the generated documents, uploads, searches with the assistant, opens one
// resource's detail, downloads and analyses; inside the shell the personal board also searches the
// managed folders on this computer.
import { documentTypeKey } from "@/i18n/document-type";
import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import { pollAnalysisJob } from "./analysis-poll";
import { startResourceAnalysis } from "./analysis-route";
import { LocalFilesPanel } from "./LocalFilesPanel";
import { ResourceHistory } from "./ResourceHistory";
import { ResourceInsights } from "./ResourceInsights";
import { openResourceDownload } from "./resource-download";
import {
  defaultResourceServices,
  resourceTitle,
  type GeneratedDocument,
  type Resource,
  type ResourceServices,
  type SearchHit,
  type StorageUsage,
} from "./resource-services";
import "./resources.css";

const PAGE_SOURCE = "resources-page";
const WINDOWS_DOWNLOAD = "/downloads/windows/Teroa-Windows-latest.exe";

interface Board {
  resources: Resource[];
  documents: GeneratedDocument[];
}

interface Notice {
  tone: "ok" | "error";
  text: string;
}

export interface ResourcesAddress {
  roomId: string | null;
  resourceId: string | null;
}

// A room's board is named by its query, or in a browser by the path form of the room's address.
export function resourcesAddress(search: string, roomScoped: boolean, path = ""): ResourcesAddress {
  const query = new URLSearchParams(search);
  const byPath = /^\/app\/project-rooms\/([^/]+)\/resources\/?$/.exec(path);
  const roomId = byPath ? decodeURIComponent(byPath[1]).trim() || null : query.get("roomId")?.trim() || null;
  return {
    roomId: roomScoped ? roomId : null,
    resourceId: query.get("resourceId")?.trim() || null,
  };
}

function errorText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message.trim() : "";
  return message && message !== "Failed to fetch" ? message : fallback;
}

const STATUS_KEYS: Record<string, string> = {
  ANALYZING: "resources.status.analyzing",
  READY: "resources.status.ready",
  UPLOADED: "resources.status.ready",
  SUCCEEDED: "resources.status.analyzed",
  ANALYZED: "resources.status.analyzed",
  FAILED: "resources.status.failed",
  PENDING: "resources.status.pending",
  QUEUED: "resources.status.pending",
  PROCESSING: "resources.status.analyzing",
};

function formatBytes(bytes: number | null | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes)) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  if (bytes < 1024 * 1024 * 1024) return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
  return `${(bytes / 1024 / 1024 / 1024).toFixed(1)} GB`;
}

export function ResourcesPage({
  roomScoped = false,
  search = window.location.search,
  path = window.location.pathname,
  services: given,
}: {
  roomScoped?: boolean;
  search?: string;
  path?: string;
  services?: ResourceServices;
}) {
  const services = useMemo(() => given ?? defaultResourceServices(), [given]);
  const { t } = useI18n();
  const address = useMemo(() => resourcesAddress(search, roomScoped, path), [search, roomScoped, path]);
  const roomId = address.roomId;
  const [state, setState] = useState<LoadState<Board>>({ kind: "loading" });
  const [selectedId, setSelectedId] = useState<string | null>(address.resourceId);
  const [analyzing, setAnalyzing] = useState<Set<string>>(new Set());
  const [notice, setNotice] = useState<Notice | null>(null);
  const [usage, setUsage] = useState<StorageUsage | null>(null);
  // Counts the board's quiet reloads: an open detail reloads what the assistant made of it too.
  const [revision, setRevision] = useState(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(
    (quiet: boolean) => {
      if (roomScoped && !roomId) return;
      if (!quiet) setState({ kind: "loading" });
      else setRevision((value) => value + 1);
      Promise.all([services.listResources(roomId), services.listGeneratedDocuments(roomId).catch(() => [] as GeneratedDocument[])]).then(
        ([resources, documents]) => {
          if (!mounted.current) return;
          setState(resources.length || documents.length ? { kind: "ready", data: { resources, documents } } : { kind: "empty" });
        },
        (error: unknown) => mounted.current && setState((current) => (quiet && current.kind === "ready" ? current : failedLoad(error))),
      );
      services.storageUsage(roomId).then(
        (value) => mounted.current && setUsage(value),
        () => {},
      );
    },
    [services, roomId, roomScoped],
  );
  useEffect(() => reload(false), [reload]);
  useDataRefresh({ domains: ["resource"], ignoreSource: PAGE_SOURCE, onRefresh: () => reload(true) });

  const announce = (...domains: string[]) => {
    for (const domain of domains) notifyDataChanged(domain, { source: PAGE_SOURCE });
  };

  const upload = async (files: FileList | null) => {
    const chosen = files ? Array.from(files) : [];
    for (const file of chosen) {
      const form = new FormData();
      form.set("title", file.name);
      form.set("kind", "FILE");
      form.set("visibility", roomId ? "ROOM_SHARED" : "PERSONAL");
      if (roomId) form.set("roomId", roomId);
      form.set("file", file);
      try {
        await services.upload(form);
        setNotice({ tone: "ok", text: t("resources.notice.uploaded", { name: file.name }) });
      } catch (error) {
        setNotice({ tone: "error", text: errorText(error, t("resources.notice.uploadFailed")) });
      }
    }
    if (chosen.length) {
      announce("resource");
      reload(true);
    }
  };

  const download = async (resource: Resource) => {
    try {
      await openResourceDownload(
        {
          inShell: services.inShell,
          serviceBaseUrl: services.serviceBaseUrl,
          getDownloadUrl: services.getDownloadUrl,
          openExternalUrl: services.openExternalUrl,
          openInBrowserTab: services.openInBrowserTab,
        },
        resource.id,
      );
    } catch (error) {
      setNotice({ tone: "error", text: errorText(error, t("resources.notice.downloadFailed")) });
    }
  };

  const analyze = async (resource: Resource) => {
    if (analyzing.has(resource.id)) return;
    setAnalyzing((current) => new Set(current).add(resource.id));
    const done = () =>
      setAnalyzing((current) => {
        const next = new Set(current);
        next.delete(resource.id);
        return next;
      });
    let jobId: string | null;
    try {
      const started = await startResourceAnalysis(services, resource, roomId);
      jobId = started.jobId;
      if (started.path === "device") setNotice({ tone: "ok", text: t("resources.notice.analyzedOnDevice", { name: resourceTitle(resource) }) });
    } catch (error) {
      done();
      setNotice({ tone: "error", text: errorText(error, t("resources.notice.analyzeFailed")) });
      return;
    }
    if (jobId) await pollAnalysisJob({ getJob: services.getJob, isStopped: () => !mounted.current }, jobId);
    if (!mounted.current) return;
    done();
    reload(true);
    announce("resource", "agent");
  };

  const generate = async (kind: "questions" | "tasks" | "wbs", resource: Resource) => {
    if (!roomId) return;
    try {
      await services.generate(kind, roomId, resource.id);
      setNotice({ tone: "ok", text: t("resources.notice.generateRequested") });
      announce("agent");
    } catch (error) {
      setNotice({ tone: "error", text: errorText(error, t("resources.notice.generateFailed")) });
    }
  };

  const draft = async (resource: Resource) => {
    if (!roomId) return;
    try {
      await services.draftDocument({
        documentType: "SUMMARY",
        instruction: t("resources.common.draftInstruction"),
        roomId,
        sourceResourceIds: [resource.id],
      });
      setNotice({ tone: "ok", text: t("resources.notice.generateRequested") });
      announce("agent");
    } catch (error) {
      setNotice({ tone: "error", text: errorText(error, t("resources.notice.generateFailed")) });
    }
  };

  if (roomScoped && !roomId) {
    return (
      <section class="page-status" role="alert">
        <span>{t("resources.room.missing")}</span>
        <a class="button" href="/app/project-rooms">
          {t("room.work.backToList")}
        </a>
      </section>
    );
  }

  const resources = state.kind === "ready" ? state.data.resources : [];
  const documents = state.kind === "ready" ? state.data.documents : [];

  return (
    <section class="resources-page" aria-labelledby="resources-title">
      <header class="resources-head">
        <h1 id="resources-title" class="page-title">
          {t(roomId ? "resources.room.title" : "resources.page.title")}
        </h1>
        <div class="resources-head-tools">
          {usage && typeof usage.usedBytes === "number" && (
            <span class="resources-usage">
              {t("resources.usage", { used: formatBytes(usage.usedBytes), limit: formatBytes(usage.limitBytes) })}
            </span>
          )}
          <label class="button is-primary resources-upload">
            {t("resources.upload")}
            <input
              type="file"
              multiple
              class="visually-hidden"
              onChange={(event) => {
                const input = event.currentTarget;
                void upload(input.files).then(() => (input.value = ""));
              }}
            />
          </label>
        </div>
      </header>

      {notice && (
        <p class={notice.tone === "ok" ? "notice resources-notice" : "notice is-warning resources-notice"} role="status">
          {notice.text}
        </p>
      )}

      <AiSearch services={services} roomId={roomId} onOpen={setSelectedId} />

      {services.inShell && !roomId && <LocalFilesPanel services={services} />}

      {selectedId && (
        <ResourceDetail
          key={selectedId}
          services={services}
          resourceId={selectedId}
          onClose={() => setSelectedId(null)}
          onChanged={(removed) => {
            if (removed) setSelectedId(null);
            announce("resource");
            reload(true);
          }}
          onDownload={download}
          onOpen={setSelectedId}
          revision={revision}
        />
      )}

      {state.kind === "ready" ? (
        <div class="resources-lists">
          <section aria-labelledby="resources-files">
            <h2 id="resources-files" class="resources-section-title">
              {t("resources.files.title")}
            </h2>
            <ul class="list resources-list">
              {resources.map((resource) => {
                const busy = analyzing.has(resource.id);
                const status = busy ? "ANALYZING" : (resource.analysisStatus ?? resource.status ?? "");
                const title = resourceTitle(resource);
                return (
                  <li key={resource.id} class="resources-item">
                    <button type="button" class="resources-item-title" onClick={() => setSelectedId(resource.id)}>
                      {title}
                    </button>
                    <span class="resources-item-status">{STATUS_KEYS[status] ? t(STATUS_KEYS[status]) : status}</span>
                    <span class="resources-item-actions">
                      <button type="button" class="button is-quiet" aria-label={t("resources.downloadNamed", { name: title })} onClick={() => void download(resource)}>
                        {t("resources.download")}
                      </button>
                      <button
                        type="button"
                        class="button is-quiet"
                        disabled={busy}
                        aria-label={t("resources.analyzeNamed", { name: title })}
                        onClick={() => void analyze(resource)}
                      >
                        {t(busy ? "resources.status.analyzing" : "resources.analyze")}
                      </button>
                      {roomId && (
                        <>
                          <button type="button" class="button is-quiet" aria-label={t("resources.generateTasksNamed", { name: title })} onClick={() => void generate("tasks", resource)}>
                            {t("resources.generateTasks")}
                          </button>
                          <button type="button" class="button is-quiet" aria-label={t("resources.generateWbsNamed", { name: title })} onClick={() => void generate("wbs", resource)}>
                            {t("resources.generateWbs")}
                          </button>
                          <button type="button" class="button is-quiet" aria-label={t("resources.draftNamed", { name: title })} onClick={() => void draft(resource)}>
                            {t("resources.draft")}
                          </button>
                        </>
                      )}
                    </span>
                  </li>
                );
              })}
            </ul>
            {roomId && resources.length > 0 && (
              <button type="button" class="button" onClick={() => void generate("questions", resources[0])}>
                {t("resources.generateQuestions")}
              </button>
            )}
          </section>
          {documents.length > 0 && (
            <section aria-labelledby="resources-documents">
              <h2 id="resources-documents" class="resources-section-title">
                {t("resources.documents.title")}
              </h2>
              <ul class="list resources-list">
                {documents.map((document) => (
                  <li key={document.id} class="resources-item">
                    <span class="resources-item-title is-plain">{document.title || document.id}</span>
                    <span class="resources-item-status">{document.documentType ? t(documentTypeKey(document.documentType)) : ""}</span>
                  </li>
                ))}
              </ul>
            </section>
          )}
        </div>
      ) : state.kind === "empty" && !roomId ? (
        <div class="resources-empty">
          <p>{t(services.inShell ? "resources.empty.shell" : "resources.empty.browser")}</p>
          <div class="resources-empty-links">
            <a class="button" href="/app/project-rooms">
              {t("resources.empty.rooms")}
            </a>
            <a class="button" href={WINDOWS_DOWNLOAD}>
              {t("resources.empty.download")}
            </a>
          </div>
        </div>
      ) : (
        <PageStatus state={state} emptyKey="resources.room.empty" errorKey="resources.loadFailed" onRetry={() => reload(false)} />
      )}
    </section>
  );
}

function AiSearch({ services, roomId, onOpen }: { services: ResourceServices; roomId: string | null; onOpen(id: string): void }) {
  const { t } = useI18n();
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<SearchHit[] | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const submit = async (event: Event) => {
    event.preventDefault();
    const text = query.trim();
    if (!text || busy) return;
    setBusy(true);
    setFailure(null);
    try {
      setHits(await services.search({ query: text, roomId, scope: roomId ? "ROOM_SHARED" : "PERSONAL", topK: 5 }));
    } catch (error) {
      setFailure(errorText(error, t("resources.search.failed")));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section class="resources-search" aria-labelledby="resources-search-title">
      <h2 id="resources-search-title" class="resources-section-title">
        {t("resources.search.title")}
      </h2>
      <form class="resources-search-form" onSubmit={submit} role="search">
        <input
          type="search"
          class="input"
          aria-label={t("resources.search.label")}
          placeholder={t("resources.search.placeholder")}
          value={query}
          onInput={(event) => setQuery(event.currentTarget.value)}
        />
        <button type="submit" class="button" disabled={busy}>
          {t("resources.search.submit")}
        </button>
      </form>
      {failure && (
        <p class="notice is-warning" role="alert">
          {failure}
        </p>
      )}
      {hits && (
        <ul class="list resources-hits" aria-label={t("resources.search.results")}>
          {hits.length === 0 && <li class="resources-hit-empty">{t("resources.search.none")}</li>}
          {hits.map((hit, index) => (
            <li key={`${hit.resourceId ?? ""}-${index}`} class="resources-hit">
              {hit.resourceId ? (
                <button type="button" class="resources-item-title" onClick={() => onOpen(hit.resourceId!)}>
                  {hit.title || hit.resourceId}
                </button>
              ) : (
                <span class="resources-item-title is-plain">{hit.title}</span>
              )}
              {hit.snippet && <span class="resources-hit-snippet">{hit.snippet}</span>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function ResourceDetail({
  services,
  resourceId,
  onClose,
  onChanged,
  onDownload,
  onOpen,
  revision,
}: {
  services: ResourceServices;
  resourceId: string;
  onClose(): void;
  onChanged(removed: boolean): void;
  onDownload(resource: Resource): void;
  onOpen(id: string): void;
  revision: number;
}) {
  const { t } = useI18n();
  const [resource, setResource] = useState<LoadState<Resource>>({ kind: "loading" });
  const [title, setTitle] = useState("");
  const [armedDelete, setArmedDelete] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const load = useCallback(() => {
    setResource({ kind: "loading" });
    services.getResource(resourceId).then(
      (value) => {
        setResource({ kind: "ready", data: value });
        setTitle(resourceTitle(value));
      },
      (error: unknown) => setResource(failedLoad(error)),
    );
  }, [services, resourceId]);
  useEffect(load, [load]);

  const rename = async (event: Event) => {
    event.preventDefault();
    const text = title.trim();
    if (!text) return;
    try {
      await services.rename(resourceId, text);
      onChanged(false);
    } catch (error) {
      setFailure(errorText(error, t("resources.detail.saveFailed")));
    }
  };
  const remove = async () => {
    if (!armedDelete) {
      setArmedDelete(true);
      return;
    }
    try {
      await services.remove(resourceId);
      onChanged(true);
    } catch (error) {
      setArmedDelete(false);
      setFailure(errorText(error, t("resources.detail.deleteFailed")));
    }
  };

  return (
    <section class="resources-detail" aria-labelledby="resources-detail-title">
      <header class="resources-detail-head">
        <h2 id="resources-detail-title" class="resources-section-title">
          {resource.kind === "ready" ? resourceTitle(resource.data) : t("resources.detail.title")}
        </h2>
        <button type="button" class="button is-quiet" onClick={onClose}>
          {t("common.close")}
        </button>
      </header>
      {resource.kind === "ready" ? (
        <>
          <form class="resources-rename" onSubmit={rename}>
            <label class="resources-field">
              <span>{t("resources.detail.name")}</span>
              <input class="input" value={title} onInput={(event) => setTitle(event.currentTarget.value)} />
            </label>
            <button type="submit" class="button">
              {t("resources.detail.rename")}
            </button>
          </form>
          <div class="resources-detail-actions">
            <button type="button" class="button" onClick={() => onDownload(resource.data)}>
              {t("resources.download")}
            </button>
            <button type="button" class={armedDelete ? "button is-danger" : "button"} onClick={() => void remove()}>
              {t(armedDelete ? "resources.detail.deleteConfirm" : "resources.detail.delete")}
            </button>
          </div>
          {failure && (
            <p class="notice is-warning" role="alert">
              {failure}
            </p>
          )}
          <ResourceInsights
            services={services}
            resourceId={resourceId}
            recordSummary={resource.data.summary ?? ""}
            revision={revision}
            onOpen={onOpen}
          />
          <ResourceHistory services={services} resourceId={resourceId} onChanged={() => onChanged(false)} />
        </>
      ) : (
        <PageStatus state={resource} emptyKey="resources.detail.title" errorKey="resources.detail.loadFailed" onRetry={load} />
      )}
    </section>
  );
}
