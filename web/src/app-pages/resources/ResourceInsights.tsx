// What the assistant made of one resource: its summary, its AI document and the resources it found
// related.
// Each part loads on its own, so one that fails leaves the others shown, with its own retry.
import { documentTypeKey } from "@/i18n/document-type";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import type { AiDocument, RelatedResource, ResourceServices, ResourceSummary } from "./resource-services";

const firstText = (...values: unknown[]): string => {
  for (const value of values) if (typeof value === "string" && value.trim()) return value.trim();
  return "";
};

export function aiDocumentText(document: AiDocument): string {
  return firstText(document.content, document.body, document.markdown, document.summary);
}

export function aiDocumentSections(document: AiDocument): { title: string; text: string }[] {
  const sections = Array.isArray(document.sections) ? document.sections : [];
  return sections
    .map((section) => ({ title: firstText(section?.title, section?.heading), text: firstText(section?.content, section?.body) }))
    .filter((section) => section.title || section.text);
}

export function summaryText(answer: ResourceSummary | string | null): string {
  if (typeof answer === "string") return answer.trim();
  return answer ? firstText(answer.summary, answer.content, answer.text) : "";
}

// An answer without text is no summary yet: the record's own one is shown then.
function summaryState(answer: ResourceSummary | string | null): LoadState<string> {
  const text = summaryText(answer);
  return text ? { kind: "ready", data: text } : { kind: "empty" };
}

// A document without any text is no document yet.
function documentState(document: AiDocument | null): LoadState<AiDocument> {
  if (!document || (!aiDocumentText(document) && !aiDocumentSections(document).length)) return { kind: "empty" };
  return { kind: "ready", data: document };
}

// The service answers 404 while it has written no summary or document for the resource.
function notWrittenYet<T>(error: unknown): LoadState<T> {
  return (error as { status?: unknown } | null)?.status === 404 ? { kind: "empty" } : failedLoad(error);
}

export const relatedId = (item: RelatedResource): string => firstText(item.resourceId, item.id);
const relatedTitle = (item: RelatedResource): string => firstText(item.title, item.name, item.fileName) || relatedId(item);

// Scores come as a share of one; anything else is not shown.
function scorePercent(score: unknown): number | null {
  return typeof score === "number" && score >= 0 && score <= 1 ? Math.round(score * 100) : null;
}

// Loads on mount and for another resource; a new revision of the board reloads quietly, keeping
// what is shown when that reload fails.
function useLoad<T>(start: () => Promise<LoadState<T>>, revision: number): [LoadState<T>, () => void] {
  const [state, setState] = useState<LoadState<T>>({ kind: "loading" });
  const load = useCallback(
    (quiet: boolean) => {
      let live = true;
      if (!quiet) setState({ kind: "loading" });
      start().then((next) => {
        if (live) setState((current) => (quiet && current.kind === "ready" && next.kind === "offline" ? current : next));
      });
      return () => {
        live = false;
      };
    },
    [start],
  );
  useEffect(() => load(false), [load]);
  const shown = useRef(revision);
  useEffect(() => {
    if (shown.current === revision) return;
    shown.current = revision;
    return load(true);
  }, [revision, load]);
  return [state, () => void load(false)];
}

export function ResourceInsights({
  services,
  resourceId,
  recordSummary,
  revision,
  onOpen,
}: {
  services: ResourceServices;
  resourceId: string;
  // The summary the resource's record carries, shown while the service has none of its own.
  recordSummary: string;
  revision: number;
  onOpen(id: string): void;
}) {
  const { t } = useI18n();
  const [summary, reloadSummary] = useLoad(
    useCallback(() => services.getSummary(resourceId).then(summaryState, notWrittenYet<string>), [services, resourceId]),
    revision,
  );
  const shownSummary = summary.kind === "ready" ? summary.data : summary.kind === "empty" ? recordSummary.trim() : "";
  const [document, reloadDocument] = useLoad(
    useCallback(() => services.getAiDocument(resourceId).then(documentState, notWrittenYet<AiDocument>), [services, resourceId]),
    revision,
  );
  const [related, reloadRelated] = useLoad(
    useCallback(
      () =>
        services.listRelated(resourceId).then(
          (items): LoadState<RelatedResource[]> => {
            const usable = items.filter((item) => relatedId(item) && relatedId(item) !== resourceId);
            return usable.length ? { kind: "ready", data: usable } : { kind: "empty" };
          },
          (error: unknown) => failedLoad<RelatedResource[]>(error),
        ),
      [services, resourceId],
    ),
    revision,
  );

  return (
    <div class="resources-insights">
      <section class="resources-insight" aria-labelledby="resources-summary-title">
        <h3 id="resources-summary-title" class="resources-subtitle">
          {t("resources.summary.title")}
        </h3>
        {shownSummary ? (
          <p class="resources-detail-summary">{shownSummary}</p>
        ) : (
          <PageStatus state={summary} emptyKey="resources.summary.empty" errorKey="resources.summary.loadFailed" onRetry={reloadSummary} />
        )}
      </section>
      <section class="resources-insight" aria-labelledby="resources-ai-document-title">
        <h3 id="resources-ai-document-title" class="resources-subtitle">
          {t("resources.aiDocument.title")}
        </h3>
        {document.kind === "ready" ? (
          <article class="resources-ai-document">
            {firstText(document.data.title, document.data.documentType) && (
              <p class="resources-ai-document-name">{firstText(document.data.title) || t(documentTypeKey(document.data.documentType))}</p>
            )}
            {aiDocumentText(document.data) && <p class="resources-ai-document-text">{aiDocumentText(document.data)}</p>}
            {aiDocumentSections(document.data).map((section, index) => (
              <section key={index} class="resources-ai-document-section">
                {section.title && <h4 class="resources-ai-document-heading">{section.title}</h4>}
                {section.text && <p class="resources-ai-document-text">{section.text}</p>}
              </section>
            ))}
          </article>
        ) : (
          <PageStatus state={document} emptyKey="resources.aiDocument.empty" errorKey="resources.aiDocument.loadFailed" onRetry={reloadDocument} />
        )}
      </section>
      <section class="resources-insight" aria-labelledby="resources-related-title">
        <h3 id="resources-related-title" class="resources-subtitle">
          {t("resources.related.title")}
        </h3>
        {related.kind === "ready" ? (
          <ul class="list resources-small-list" aria-labelledby="resources-related-title">
            {related.data.map((item) => {
              const percent = scorePercent(item.score);
              const note = firstText(item.reason, item.snippet);
              return (
                <li key={relatedId(item)} class="resources-related">
                  <button
                    type="button"
                    class="resources-item-title"
                    aria-label={t("resources.related.open", { name: relatedTitle(item) })}
                    onClick={() => onOpen(relatedId(item))}
                  >
                    {relatedTitle(item)}
                  </button>
                  {percent !== null && <span class="resources-item-status">{t("resources.related.score", { percent })}</span>}
                  {note && <span class="resources-related-note">{note}</span>}
                </li>
              );
            })}
          </ul>
        ) : (
          <PageStatus state={related} emptyKey="resources.related.empty" errorKey="resources.related.loadFailed" onRetry={reloadRelated} />
        )}
      </section>
    </div>
  );
}
