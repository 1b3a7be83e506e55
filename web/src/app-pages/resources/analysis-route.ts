// Where a resource is analysed. A personal resource whose file lies in a managed folder on this
// computer, with the user's folder consent, is read here: its key sentences go to the service, as
// the folder sync sends them for a synced file. Everything else asks the service to analyse the
// stored file.
import { ANALYSABLE_EXTENSIONS, fileExtension } from "@/loops/folder-operations";
import { jobIdOf } from "./analysis-poll";
import type { LocalFileRecord, Resource, ResourceServices } from "./resource-services";

export type AnalysisPath = "device" | "service";

export interface AnalysisStart {
  path: AnalysisPath;
  jobId: string | null;
}

type RouteServices = Pick<ResourceServices, "inShell" | "folderConsent" | "findLocalFile" | "analyzeOnDevice" | "analyze">;

// The managed-folder file to read on this computer, or null when the service should analyse.
export async function onDeviceFile(services: RouteServices, resource: Resource, boardRoomId: string | null): Promise<LocalFileRecord | null> {
  if (!services.inShell || boardRoomId || resource.roomId) return null;
  const consent = await services.folderConsent().catch(() => false);
  if (!consent) return null;
  const found = await services.findLocalFile(resource.id, true).catch(() => null);
  if (!found || found.status !== "ready") return null;
  const record = found.data as LocalFileRecord | null;
  if (!record || typeof record.localFileId !== "string" || !record.localFileId) return null;
  // The shell extracts text from a known set of formats only; a picture, say, stays with the service.
  if (!ANALYSABLE_EXTENSIONS.has(fileExtension(record.name || record.path))) return null;
  return record;
}

// Starts the analysis and answers the job to follow, if the answer names one. A refused or failed
// analysis on this computer is thrown with its own message.
export async function startResourceAnalysis(services: RouteServices, resource: Resource, boardRoomId: string | null): Promise<AnalysisStart> {
  const file = await onDeviceFile(services, resource, boardRoomId);
  if (!file) return { path: "service", jobId: jobIdOf(await services.analyze(resource.id, crypto.randomUUID())) };
  const result = await services.analyzeOnDevice({ consentGranted: true, localFileId: file.localFileId, resourceId: resource.id });
  if (result.status !== "ready") throw new Error(result.message);
  return { path: "device", jobId: jobIdOf((result.data as { job?: unknown } | null)?.job) };
}
