// The composed operations of the managed folders: carry staged file events to the service, ask for
// key-sentence analyses of synced files, backfill missing analyses, list the service's personal
// resources in full, and delete a folder's uploads. Each answers a local adapter result and checks,
// in order: inside the shell, personal scope, consent.
import { t } from "@/i18n/messages";
import { localFileAnalysisApi, managedFolderApi, resourcesApi } from "@/service/families";
import { blocked, failed, getErrorMessage, hasProjectRoomScope, ready, runTauriAdapter, unavailable, type LocalAdapterResult } from "@/shell/bridge/adapters";
import { tauriCommands } from "@/shell/bridge/commands";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { utcNowText } from "./times";

export const PERSONAL_RESOURCES_CHANGED_EVENT = "teroa-personal-resources-changed";

export const ANALYSABLE_EXTENSIONS = new Set([
  "csv", "docx", "htm", "html", "hwpx", "json", "jsonl", "markdown", "md", "pdf", "pptx", "rtf", "tsv", "txt", "xlsx", "yaml", "yml",
]);

const RESOURCE_PAGE_SIZE = 100;
const RESOURCE_PAGE_LIMIT = 50;

export interface FolderGateInput {
  consentGranted?: boolean;
  roomId?: string | null;
}

export interface FileEventSyncSummary {
  analysisFailedCount: number;
  analysisRequestedCount: number;
  analysisSkippedCount: number;
  failedCount: number;
  sentCount: number;
  skippedCount: number;
  syncedAt: string;
  syncedCount: number;
  syncedResourceIds: string[];
}

interface StagedFileEvent {
  eventType: string;
  fileName: string;
  fileSizeBytes?: number | null;
  localEventId: string;
  localFileId?: string | null;
  mimeType?: string | null;
  resourceId?: string | null;
}

interface ServiceEventResult {
  localEventId?: string;
  resourceId?: string | null;
  status?: string;
}

function gate(input: FolderGateInput, command: string, consent = true): LocalAdapterResult<never> | null {
  if (!isTauriRuntime()) return unavailable(command);
  if (hasProjectRoomScope(input)) return blocked("personal_scope_only", t("local.folder.personalOnly"), command);
  if (consent && input.consentGranted !== true) return blocked("local_folder_consent_required", t("local.folder.consentRequired"), command);
  return null;
}

// Undefined fields are left out, so the shell's defaults apply.
function defined(record: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined));
}

export function fileExtension(fileName: unknown): string {
  const name = String(fileName ?? "");
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

function notifyResourcesChanged(summary: FileEventSyncSummary): void {
  notifyDataChanged("resource");
  if (summary.analysisRequestedCount > 0 || summary.analysisFailedCount > 0) notifyDataChanged("agent");
  window.dispatchEvent(new CustomEvent(PERSONAL_RESOURCES_CHANGED_EVENT, { detail: summary }));
}

function anyCount(summary: FileEventSyncSummary): boolean {
  return Object.entries(summary).some(([key, value]) => key.endsWith("Count") && typeof value === "number" && value > 0);
}

type AnalysisInput = FolderGateInput & { localFileId: string; resourceId: string; maxChars?: number; maxSentenceChars?: number; maxSentences?: number };

async function recordAnalysis(extraction: Record<string, any>, resourceId: string, status: "SYNCED" | "FAILED", errorMessage: string | null) {
  return runTauriAdapter("mark_local_file_analyses_sent", () =>
    tauriCommands.markLocalFileAnalysesSent({
      results: [{ checksum: extraction.checksum, errorMessage, localFileId: extraction.localFileId, resourceId, status }],
    }),
  );
}

export async function analyzePersonalLocalFileWithKeySentences(input: AnalysisInput): Promise<LocalAdapterResult> {
  const command = "extract_local_file_key_sentences";
  const refused = gate(input, command);
  if (refused) return refused;
  const extracted = await runTauriAdapter(command, () =>
    tauriCommands.extractLocalFileKeySentences(
      defined({ localFileId: input.localFileId, maxChars: input.maxChars, maxSentenceChars: input.maxSentenceChars, maxSentences: input.maxSentences }),
    ),
  );
  if (extracted.status !== "ready") return failed(extracted.message, command);
  const extraction = (extracted.data ?? {}) as Record<string, any>;
  if (extraction.status !== "READY") {
    await recordAnalysis(extraction, input.resourceId, "FAILED", `local key sentence extraction status: ${extraction.status}`);
    return failed(`로컬 파일 중요 문장 추출 상태가 ${extraction.status}입니다.`, command);
  }
  try {
    const job = await localFileAnalysisApi.submit({
      analyzedCharCount: extraction.analyzedCharCount,
      checksum: extraction.checksum,
      combinedText: extraction.combinedText,
      extractionMethod: extraction.extractionMethod,
      fileName: extraction.fileName,
      keySentences: extraction.keySentences,
      localFileId: extraction.localFileId,
      mimeType: extraction.mimeType,
      resourceId: input.resourceId,
      sourceCharCount: extraction.sourceCharCount,
      textTruncated: extraction.truncated,
    });
    const marked = await recordAnalysis(extraction, input.resourceId, "SYNCED", null);
    const markedSynced = marked.status === "ready" && Number((marked.data as { syncedCount?: number } | null)?.syncedCount) > 0;
    return ready(
      { extraction, job, sentAt: utcNowText() },
      command,
      markedSynced
        ? "로컬 파일 중요 문장을 서버 분석 요청으로 전달했습니다."
        : "로컬 파일 분석은 전달했지만 로컬 분석 전송 상태를 동기화로 표시하지 못했습니다.",
    );
  } catch (error) {
    const message = getErrorMessage(error);
    await recordAnalysis(extraction, input.resourceId, "FAILED", message);
    return failed(message, command);
  }
}

export async function syncPersonalLocalFileEventsToServer(
  input: FolderGateInput & { limit?: number; localFolderId?: string },
): Promise<LocalAdapterResult<FileEventSyncSummary>> {
  const command = "stage_local_file_events_for_sync";
  const refused = gate(input, command);
  if (refused) return refused;
  const stagedResult = await runTauriAdapter(command, () =>
    tauriCommands.stageLocalFileEventsForSync(defined({ limit: input.limit, localFolderId: input.localFolderId })),
  );
  if (stagedResult.status !== "ready") return stagedResult;
  const staged = (stagedResult.data ?? {}) as { events?: StagedFileEvent[]; stagedAt?: string };
  const events = Array.isArray(staged.events) ? staged.events : [];
  if (!events.length)
    return ready(
      {
        analysisFailedCount: 0, analysisRequestedCount: 0, analysisSkippedCount: 0, failedCount: 0, sentCount: 0,
        skippedCount: 0, syncedAt: String(staged.stagedAt ?? utcNowText()), syncedCount: 0, syncedResourceIds: [],
      },
      command,
      t("local.folder.noChanges"),
    );

  let serviceResults: ServiceEventResult[];
  let marked: { completedAt?: string; failedCount?: number; syncedCount?: number };
  try {
    const answer = (await managedFolderApi.syncEvents({
      events: events.map((event) => ({
        eventType: event.eventType,
        fileName: event.fileName,
        fileSizeBytes: event.fileSizeBytes ?? null,
        localEventId: event.localEventId,
        mimeType: event.mimeType ?? null,
        resourceId: event.resourceId ?? null,
      })),
    })) as { results?: ServiceEventResult[] } | null;
    serviceResults = Array.isArray(answer?.results) ? answer.results : [];
    const results = serviceResults
      .map((result, index) => ({ result, localEventId: result.localEventId ?? events[index]?.localEventId }))
      .filter((entry) => entry.localEventId !== undefined && entry.localEventId !== null)
      .map(({ result, localEventId }) => ({ localEventId, resourceId: result.resourceId ?? null, status: result.status }));
    marked = (await tauriCommands.markLocalFileEventsSynced({ results })) ?? {};
  } catch (error) {
    const message = getErrorMessage(error);
    try {
      await tauriCommands.markLocalFileEventsSynced({
        results: events.map((event) => ({ localEventId: event.localEventId, resourceId: event.resourceId ?? null, status: "FAILED" })),
      });
    } catch (second) {
      return failed(`${message} / local failure mark failed: ${getErrorMessage(second)}`, command);
    }
    return failed(message, command);
  }

  const skippedCount = serviceResults.filter((result) => result.status === "SKIPPED").length;
  const syncedResourceIds = [
    ...new Set(
      serviceResults
        .filter((result) => result.status === "SYNCED" && typeof result.resourceId === "string" && result.resourceId)
        .map((result) => result.resourceId as string),
    ),
  ];
  const candidates = serviceResults
    .map((result, index) => ({ result, event: events[index] }))
    .filter(
      ({ result, event }) =>
        event && event.eventType !== "DELETED" && event.localFileId && result.status === "SYNCED" && typeof result.resourceId === "string" && result.resourceId,
    );
  const analysable = candidates.filter(({ event }) => ANALYSABLE_EXTENSIONS.has(fileExtension(event.fileName)));
  const analyses = await Promise.allSettled(
    analysable.map(({ event, result }) =>
      analyzePersonalLocalFileWithKeySentences({ consentGranted: true, localFileId: event.localFileId as string, resourceId: result.resourceId as string }),
    ),
  );
  const analysisRequestedCount = analyses.filter((analysis) => analysis.status === "fulfilled" && analysis.value.status === "ready").length;
  const summary: FileEventSyncSummary = {
    analysisFailedCount: analyses.length - analysisRequestedCount,
    analysisRequestedCount,
    analysisSkippedCount: candidates.length - analysable.length,
    failedCount: Number(marked.failedCount ?? 0),
    sentCount: serviceResults.length,
    skippedCount,
    syncedAt: String(marked.completedAt ?? utcNowText()),
    syncedCount: Number(marked.syncedCount ?? 0),
    syncedResourceIds,
  };
  if (anyCount(summary)) notifyResourcesChanged(summary);
  const tail =
    summary.analysisFailedCount > 0
      ? `건은 지원하지 않는 파일이라 건너뛰었고, ${summary.analysisFailedCount}건은 실패했습니다.`
      : "건은 지원하지 않는 파일이라 건너뛰었습니다.";
  return ready(
    summary,
    command,
    `로컬 파일 변경 ${summary.sentCount}건을 서버에 반영했고, 중요 문장 분석 요청 ${analysisRequestedCount}건을 전달했습니다. ${summary.analysisSkippedCount}${tail}`,
  );
}

export async function backfillPersonalLocalFileAnalyses(input: FolderGateInput & { limit?: number; maxAttempts?: number }): Promise<LocalAdapterResult> {
  const command = "stage_local_file_analysis_backfill";
  const refused = gate(input, command);
  if (refused) return refused;
  const stagedResult = await runTauriAdapter(command, () =>
    tauriCommands.stageLocalFileAnalysisBackfill(defined({ limit: input.limit, maxAttempts: input.maxAttempts })),
  );
  if (stagedResult.status !== "ready") return stagedResult;
  const staged = (stagedResult.data ?? {}) as { candidates?: Record<string, any>[]; stagedAt?: string };
  const candidates = Array.isArray(staged.candidates) ? staged.candidates : [];
  const stagedAt = String(staged.stagedAt ?? utcNowText());
  if (!candidates.length)
    return ready(
      { attemptedCount: 0, failedCount: 0, markedFailedCount: 0, markedSyncedCount: 0, stagedAt, succeededCount: 0 },
      command,
      "백필할 로컬 파일 분석 대상이 없습니다.",
    );
  const analyses = await Promise.allSettled(
    candidates.map((candidate) =>
      analyzePersonalLocalFileWithKeySentences({ consentGranted: true, localFileId: candidate.localFileId, resourceId: candidate.resourceId }),
    ),
  );
  const results = candidates.map((candidate, index) => {
    const analysis = analyses[index];
    const succeeded = analysis.status === "fulfilled" && analysis.value.status === "ready";
    const errorMessage = succeeded
      ? null
      : analysis.status === "rejected"
        ? getErrorMessage(analysis.reason)
        : (analysis.value as { message?: string }).message ?? null;
    return { checksum: candidate.checksum, errorMessage, localFileId: candidate.localFileId, resourceId: candidate.resourceId, status: succeeded ? "SYNCED" : "FAILED" };
  });
  const marked = ((await tauriCommands.markLocalFileAnalysesSent({ results })) ?? {}) as { completedAt?: string; failedCount?: number; syncedCount?: number };
  const succeededCount = results.filter((result) => result.status === "SYNCED").length;
  const failedCount = results.length - succeededCount;
  const summary: FileEventSyncSummary = {
    analysisFailedCount: failedCount,
    analysisRequestedCount: succeededCount,
    analysisSkippedCount: 0,
    failedCount,
    sentCount: 0,
    skippedCount: 0,
    syncedAt: String(marked.completedAt ?? utcNowText()),
    syncedCount: 0,
    syncedResourceIds: [],
  };
  if (anyCount(summary)) notifyResourcesChanged(summary);
  return ready(
    {
      attemptedCount: candidates.length,
      failedCount,
      markedFailedCount: Number(marked.failedCount ?? 0),
      markedSyncedCount: Number(marked.syncedCount ?? 0),
      stagedAt,
      succeededCount,
    },
    command,
    `기존 로컬 파일 분석 백필 ${succeededCount}건을 전달했습니다. ${failedCount}건은 실패했습니다.`,
  );
}

export type PersonalResourceListing = { complete: true; items: { id: string }[] } | { complete: false; items: { id: string }[] };

// Reads page after page until one says hasNext false; a failure is thrown. A listing cut off by the
// page limit or by a page without a plain hasNext is reported incomplete: there the absence of a
// resource proves nothing.
export async function listAllPersonalResources(): Promise<PersonalResourceListing> {
  const items: { id: string }[] = [];
  for (let page = 0; page < RESOURCE_PAGE_LIMIT; page += 1) {
    const answer = (await resourcesApi.listPersonalPage({ page, size: RESOURCE_PAGE_SIZE })) as { items?: unknown; hasNext?: unknown } | null;
    if (!answer || !Array.isArray(answer.items)) throw new Error("personal resource listing has no items");
    for (const item of answer.items as { id?: unknown }[]) if (item && item.id !== undefined && item.id !== null) items.push({ id: String(item.id) });
    if (answer.hasNext === false) return { complete: true, items };
    if (answer.hasNext !== true) return { complete: false, items };
  }
  return { complete: false, items };
}

export async function deletePersonalFolderResourcesOnServer(input: { roomId?: string | null; folderPath?: string }): Promise<LocalAdapterResult> {
  const command = "find_local_file_by_resource_id";
  const refused = gate(input, command, false);
  if (refused) return refused;
  const folder = String(input.folderPath ?? "").replace(/[/\\]+$/, "");
  if (!folder) return failed(t("local.folder.cleanupPathMissing"), command);
  let listing: PersonalResourceListing;
  try {
    listing = await listAllPersonalResources();
  } catch (error) {
    return failed(getErrorMessage(error), command);
  }
  const matching: string[] = [];
  for (const resource of listing.items) {
    const file = await tauriCommands.findLocalFileByResourceId({ resourceId: resource.id }).catch(() => null);
    const path = typeof file?.path === "string" ? file.path : "";
    const next = path.charAt(folder.length);
    if (path.startsWith(folder) && (next === "/" || next === "\\")) matching.push(resource.id);
  }
  let deletedCount = 0;
  let failedCount = 0;
  for (const resourceId of matching) {
    try {
      await resourcesApi.remove(resourceId);
      deletedCount += 1;
    } catch {
      failedCount += 1;
    }
  }
  if (deletedCount > 0) notifyDataChanged("resource");
  return ready({ deletedCount, failedCount, matchedCount: matching.length, scannedCount: listing.items.length }, command);
}
