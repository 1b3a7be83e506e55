// What the resources page needs from the service and the shell, as one record of functions: the
// page passes the real ones, tests pass fakes.
import { listItems } from "@/app-layout/plain-request";
import { getApiBaseUrl } from "@/config/build-settings";
import { analyzePersonalLocalFileWithKeySentences } from "@/loops/folder-operations";
import { agentApi, resourcesApi } from "@/service/families";
import { get } from "@/service/families/request-helpers";
import { startRead } from "@/service/start-reads";
import { tauriCommands } from "@/shell/bridge";
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import {
  findPersonalLocalFileByResourceId,
  listPersonalManagedFolders,
  readPersonalLocalFilePreview,
  searchPersonalLocalFiles,
} from "@/shell/bridge/folder-adapters";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export interface Resource {
  id: string;
  title?: string | null;
  name?: string | null;
  fileName?: string | null;
  status?: string | null;
  analysisStatus?: string | null;
  contentType?: string | null;
  size?: number | null;
  roomId?: string | null;
  createdAt?: string | null;
  summary?: string | null;
}

export interface GeneratedDocument {
  id: string;
  title?: string | null;
  documentType?: string | null;
  createdAt?: string | null;
}

export interface SearchHit {
  resourceId?: string | null;
  title?: string | null;
  snippet?: string | null;
  score?: number | null;
}

export interface LocalFileHit {
  localFileId: string;
  name: string;
  path: string;
  matchedText?: string | null;
  updatedAt?: string | null;
}

export interface ManagedFolder {
  localFolderId: string;
  name: string;
  path: string;
  status?: string;
}

export interface ResourceVersion {
  id: string;
  versionNo?: number | null;
  fileName?: string | null;
  createdAt?: string | null;
}

export interface ResourceComment {
  id: string;
  body?: string | null;
  content?: string | null;
  authorName?: string | null;
  createdAt?: string | null;
}

// The assistant's document about one resource; the service may answer null while there is none.
export interface AiDocument {
  id?: string | null;
  title?: string | null;
  documentType?: string | null;
  content?: string | null;
  body?: string | null;
  markdown?: string | null;
  summary?: string | null;
  sections?: { title?: string | null; heading?: string | null; content?: string | null; body?: string | null }[] | null;
  updatedAt?: string | null;
}

// The service's short summary of one resource; it may answer a bare text, or nothing yet.
export interface ResourceSummary {
  summary?: string | null;
  content?: string | null;
  text?: string | null;
}

export interface RelatedResource {
  id?: string | null;
  resourceId?: string | null;
  title?: string | null;
  name?: string | null;
  fileName?: string | null;
  reason?: string | null;
  snippet?: string | null;
  score?: number | null;
}

// The shell's record of the managed-folder file that carries a resource id.
export interface LocalFileRecord {
  localFileId: string;
  name?: string | null;
  path?: string | null;
  resourceId?: string | null;
}

export interface StorageUsage {
  usedBytes?: number;
  limitBytes?: number;
}

export interface ResourceServices {
  inShell: boolean;
  serviceBaseUrl: string;
  listResources(roomId: string | null): Promise<Resource[]>;
  listGeneratedDocuments(roomId: string | null): Promise<GeneratedDocument[]>;
  upload(form: FormData): Promise<Resource>;
  search(input: { query: string; roomId: string | null; scope: "ROOM_SHARED" | "PERSONAL"; topK: number }): Promise<SearchHit[]>;
  getResource(id: string): Promise<Resource>;
  rename(id: string, title: string): Promise<unknown>;
  remove(id: string): Promise<unknown>;
  getDownloadUrl(id: string): Promise<unknown>;
  analyze(id: string, idempotencyKey: string): Promise<unknown>;
  getJob(jobId: string): Promise<{ status?: unknown } | null>;
  generate(kind: "questions" | "tasks" | "wbs", roomId: string, resourceId: string): Promise<unknown>;
  draftDocument(input: { documentType: string; instruction: string; roomId: string; sourceResourceIds: string[] }): Promise<unknown>;
  getSummary(id: string): Promise<ResourceSummary | string | null>;
  getAiDocument(id: string): Promise<AiDocument | null>;
  listRelated(id: string): Promise<RelatedResource[]>;
  listVersions(id: string): Promise<ResourceVersion[]>;
  addVersion(id: string, file: File): Promise<unknown>;
  listComments(id: string): Promise<ResourceComment[]>;
  addComment(id: string, body: string): Promise<unknown>;
  updateComment(commentId: string, body: string): Promise<unknown>;
  removeComment(commentId: string): Promise<unknown>;
  storageUsage(roomId: string | null): Promise<StorageUsage | null>;
  openExternalUrl(url: string): Promise<unknown>;
  openInBrowserTab(url: string): void;
  // Managed folders on this computer: the consent lives at the service.
  folderConsent(): Promise<boolean>;
  listFolders(consentGranted: boolean): Promise<LocalAdapterResult>;
  searchLocalFiles(query: string, consentGranted: boolean): Promise<LocalAdapterResult>;
  previewLocalFile(localFileId: string, consentGranted: boolean): Promise<LocalAdapterResult>;
  findLocalFile(resourceId: string, consentGranted: boolean): Promise<LocalAdapterResult>;
  // The key-sentence analysis on this computer, the same one the folder sync asks for a synced file.
  analyzeOnDevice(input: { localFileId: string; resourceId: string; consentGranted: boolean }): Promise<LocalAdapterResult>;
}

const asList = <T>(value: unknown): T[] => listItems<T>(value);

export function defaultResourceServices(): ResourceServices {
  return {
    inShell: isTauriRuntime(),
    serviceBaseUrl: getApiBaseUrl(),
    listResources: async (roomId) => asList<Resource>(await (roomId ? resourcesApi.listRoom(roomId) : resourcesApi.listPersonal())),
    listGeneratedDocuments: async (roomId) =>
      asList<GeneratedDocument>(await (roomId ? agentApi.listRoomGeneratedDocuments(roomId) : agentApi.listGeneratedDocuments())),
    upload: (form) => resourcesApi.upload(form),
    search: async (input) => {
      const answer = await agentApi.searchResource({ ...input });
      const hits = (answer as { hits?: unknown; results?: unknown } | null)?.hits ?? (answer as { results?: unknown } | null)?.results ?? answer;
      return asList<SearchHit>(hits);
    },
    getResource: (id) => resourcesApi.get(id),
    rename: (id, title) => resourcesApi.update(id, { title }),
    remove: (id) => resourcesApi.remove(id),
    getDownloadUrl: (id) => resourcesApi.getDownloadUrl(id),
    analyze: (id, idempotencyKey) => agentApi.analyzeResource({ resourceId: id, idempotencyKey }),
    getJob: (jobId) => agentApi.getJob(jobId),
    generate: (kind, roomId, resourceId) => {
      if (kind === "questions") return agentApi.generateQuestions({ roomId });
      const body = { roomId, sourceResourceIds: [resourceId] };
      return kind === "tasks" ? agentApi.generateTasks(body) : agentApi.generateWbs(body);
    },
    draftDocument: (input) => agentApi.draftDocument({ ...input }),
    getSummary: async (id) => ((await resourcesApi.getSummary(id)) as ResourceSummary | string | null) ?? null,
    getAiDocument: async (id) => ((await resourcesApi.getAiDocument(id)) as AiDocument | null) ?? null,
    listRelated: async (id) => asList<RelatedResource>(await resourcesApi.listRelated(id)),
    listVersions: async (id) => asList<ResourceVersion>(await resourcesApi.listVersions(id)),
    addVersion: (id, file) => {
      const form = new FormData();
      form.set("file", file);
      return resourcesApi.addVersion(id, form);
    },
    listComments: async (id) => asList<ResourceComment>(await resourcesApi.listComments(id)),
    addComment: (id, body) => resourcesApi.addComment(id, { body }),
    updateComment: (commentId, body) => resourcesApi.updateComment(commentId, { body }),
    removeComment: (commentId) => resourcesApi.removeComment(commentId),
    storageUsage: (roomId) => get(`/api/storage/usage${roomId ? `?roomId=${encodeURIComponent(roomId)}` : ""}`),
    openExternalUrl: (url) => tauriCommands.openExternalUrl(url),
    openInBrowserTab: (url) => {
      window.open(url, "_blank", "noopener");
    },
    folderConsent: async () => {
      const answer = (await startRead("page", "/api/me/privacy-consents", () => get("/api/me/privacy-consents"))) as { items?: { consentType?: string; enabled?: boolean }[] } | null;
      const items = Array.isArray(answer) ? answer : (answer?.items ?? []);
      return items.some((item: { consentType?: string; enabled?: boolean }) => item.consentType === "MANAGED_FOLDER" && item.enabled === true);
    },
    listFolders: () => listPersonalManagedFolders(),
    searchLocalFiles: (query, consentGranted) => searchPersonalLocalFiles({ query, limit: 50, consentGranted }),
    previewLocalFile: (localFileId, consentGranted) => readPersonalLocalFilePreview({ localFileId, maxChars: 4000, consentGranted }),
    findLocalFile: (resourceId, consentGranted) => findPersonalLocalFileByResourceId({ resourceId, consentGranted }),
    analyzeOnDevice: (input) => analyzePersonalLocalFileWithKeySentences(input),
  };
}

export function resourceTitle(resource: Resource): string {
  return resource.title || resource.name || resource.fileName || resource.id;
}
