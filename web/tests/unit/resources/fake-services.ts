// A resource board's services as mock functions, each answering a small sample; a test overrides
// the ones its case needs.
import { vi } from "vitest";
import type { ResourceServices } from "@/app-pages/resources/resource-services";

export const ready = (data: unknown) => ({ status: "ready" as const, commandName: "x", data, environment: "tauri" as const });

export function fakeServices(overrides: Partial<ResourceServices> = {}): ResourceServices {
  return {
    inShell: false,
    serviceBaseUrl: "https://api.example.test",
    listResources: vi.fn(async () => [{ id: "res-1", title: "contract.pdf", status: "READY" }]),
    listGeneratedDocuments: vi.fn(async () => []),
    upload: vi.fn(async () => ({ id: "res-2" })),
    search: vi.fn(async () => [{ resourceId: "res-1", title: "contract.pdf", snippet: "delivery in May" }]),
    getResource: vi.fn(async (id: string) => ({ id, title: "contract.pdf", summary: "The main contract." })),
    rename: vi.fn(async () => null),
    remove: vi.fn(async () => null),
    getDownloadUrl: vi.fn(async () => ({ downloadUrl: "/files/1" })),
    analyze: vi.fn(async () => ({ jobId: "job-1" })),
    getJob: vi.fn(async () => ({ status: "RUNNING" })),
    generate: vi.fn(async () => null),
    draftDocument: vi.fn(async () => null),
    listVersions: vi.fn(async () => [{ id: "v2", versionNo: 2, fileName: "contract-v2.pdf" }]),
    addVersion: vi.fn(async () => null),
    listComments: vi.fn(async () => [{ id: "c1", body: "Check clause 4", authorName: "Jun" }]),
    addComment: vi.fn(async () => null),
    updateComment: vi.fn(async () => null),
    removeComment: vi.fn(async () => null),
    storageUsage: vi.fn(async () => ({ usedBytes: 2048, limitBytes: 1024 * 1024 })),
    openExternalUrl: vi.fn(async () => null),
    openInBrowserTab: vi.fn(),
    folderConsent: vi.fn(async () => true),
    listFolders: vi.fn(async () => ready({ folders: [{ localFolderId: "f1", name: "Work", path: "/home/u/Work" }] })),
    searchLocalFiles: vi.fn(async () => ready({ items: [{ localFileId: "lf-1", name: "minutes.txt", path: "/home/u/Work/minutes.txt", matchedText: "...the [zebra] budget" }] })),
    previewLocalFile: vi.fn(async () => ready({ previewText: "Minutes: the zebra budget was agreed." })),
    getSummary: vi.fn(async () => null),
    getAiDocument: vi.fn(async () => null),
    listRelated: vi.fn(async () => []),
    findLocalFile: vi.fn(async () => ready(null)),
    analyzeOnDevice: vi.fn(async () => ready({ job: { id: "job-local" } })),
    ...overrides,
  };
}
