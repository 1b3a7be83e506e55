// The board's real service calls and shell commands, through the service client and the shell
// bridge: the bodies the service receives and the commands the shell is asked.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { installFakeService, sessionFor, storeSession } from "../service-fixture";

let shell: FakeShell;
let service: ReturnType<typeof installFakeService>;
let services: import("@/app-pages/resources/resource-services").ResourceServices;

beforeEach(async () => {
  vi.resetModules();
  shell = installFakeShell({ label: "main" });
  service = installFakeService();
  storeSession(sessionFor(1));
  services = (await import("@/app-pages/resources/resource-services")).defaultResourceServices();
});

afterEach(() => {
  shell.uninstall();
  vi.unstubAllGlobals();
});

const posted = (path: string) => service.log.filter((entry) => entry.method === "POST" && entry.path === path).map((entry) => entry.body);
const commands = (name: string) => commandCalls(shell).filter((call) => call.name === name).map((call) => call.args?.input);

describe("a room's assistant requests", () => {
  beforeEach(() => {
    for (const name of ["generate-tasks", "generate-wbs", "generate-questions", "draft-document"])
      service.route("POST", `/api/ai/${name}`, () => ({ data: { jobId: `job-${name}` } }));
  });

  it.each([
    ["tasks", "/api/ai/generate-tasks", { roomId: "room-9", sourceResourceIds: ["res-1"] }],
    ["wbs", "/api/ai/generate-wbs", { roomId: "room-9", sourceResourceIds: ["res-1"] }],
    ["questions", "/api/ai/generate-questions", { roomId: "room-9" }],
  ] as const)("%s goes to %s with %j", async (kind, path, body) => {
    await services.generate(kind, "room-9", "res-1");
    expect(posted(path)).toEqual([body]);
  });

  it("a document draft carries its type, instruction, room and source", async () => {
    const request = { documentType: "SUMMARY", instruction: "Draft it", roomId: "room-9", sourceResourceIds: ["res-1"] };
    await services.draftDocument(request);
    expect(posted("/api/ai/draft-document")).toEqual([request]);
  });

  it("the service's analysis names the resource and carries the idempotency key", async () => {
    service.route("POST", "/api/ai/analyze-resource", () => ({ data: { jobId: "job-1" } }));
    await services.analyze("res-1", "key-1");
    const [request] = service.log.filter((entry) => entry.path === "/api/ai/analyze-resource");
    expect(request.body).toEqual({ resourceId: "res-1" });
    expect(new Headers(request.headers).get("Idempotency-Key")).toBe("key-1");
  });
});

describe("the detail's AI document and related resources", () => {
  it("reads both from the resource's own addresses; a page of related items is listed", async () => {
    service.route("GET", "/api/resources/res%201/ai-document", () => ({ data: { content: "Brief" } }));
    service.route("GET", "/api/resources/res%201/related", () => ({ data: { items: [{ resourceId: "res-2" }], hasNext: false } }));
    await expect(services.getAiDocument("res 1")).resolves.toEqual({ content: "Brief" });
    await expect(services.listRelated("res 1")).resolves.toEqual([{ resourceId: "res-2" }]);
  });

  it("a missing document answers null and a failure keeps its status", async () => {
    service.route("GET", "/api/resources/res-1/ai-document", () => ({ data: null }));
    service.route("GET", "/api/resources/res-2/ai-document", () => ({ status: 404, error: { code: "RESOURCE_404", message: "No document" } }));
    await expect(services.getAiDocument("res-1")).resolves.toBeNull();
    await expect(services.getAiDocument("res-2")).rejects.toMatchObject({ status: 404 });
  });
});

describe("the detail's summary", () => {
  it("is read from the resource's own address; nothing answers null and a failure keeps its status", async () => {
    service.route("GET", "/api/resources/res%201/summary", () => ({ data: { summary: "Short" } }));
    service.route("GET", "/api/resources/res-1/summary", () => ({ data: null }));
    service.route("GET", "/api/resources/res-2/summary", () => ({ status: 404, error: { code: "RESOURCE_404", message: "No summary" } }));
    await expect(services.getSummary("res 1")).resolves.toEqual({ summary: "Short" });
    await expect(services.getSummary("res-1")).resolves.toBeNull();
    await expect(services.getSummary("res-2")).rejects.toMatchObject({ status: 404 });
  });
});

describe("the on-device analysis of a managed-folder file", () => {
  const extraction = {
    analyzedCharCount: 42,
    checksum: "sum-1",
    combinedText: "Delivery in May.",
    extractionMethod: "PLAIN_TEXT",
    fileName: "minutes.md",
    keySentences: ["Delivery in May."],
    localFileId: "lf-9",
    mimeType: "text/markdown",
    sourceCharCount: 42,
    status: "READY",
    truncated: false,
  };

  it("finds the file by the resource id, only with the consent", async () => {
    shell.setReply("find_local_file_by_resource_id", { localFileId: "lf-9", name: "minutes.md", path: "/home/u/Work/minutes.md", resourceId: "res-1" });
    const refused = await services.findLocalFile("res-1", false);
    expect(refused).toMatchObject({ status: "blocked", reason: "local_folder_consent_required" });
    expect(commands("find_local_file_by_resource_id")).toEqual([]);
    const found = await services.findLocalFile("res-1", true);
    expect(found).toMatchObject({ status: "ready", data: { localFileId: "lf-9", name: "minutes.md" } });
    expect(commands("find_local_file_by_resource_id")).toEqual([{ resourceId: "res-1" }]);
  });

  it("extracts the key sentences in the shell, sends them with the resource id and marks them sent", async () => {
    shell.setReply("extract_local_file_key_sentences", extraction);
    shell.setReply("mark_local_file_analyses_sent", { completedAt: "done", failedCount: 0, syncedCount: 1 });
    service.route("POST", "/api/local-file-analyses", () => ({ data: { id: "job-7", status: "QUEUED" } }));
    const result = await services.analyzeOnDevice({ consentGranted: true, localFileId: "lf-9", resourceId: "res-1" });
    expect(result).toMatchObject({ status: "ready", data: { job: { id: "job-7" } } });
    expect(commands("extract_local_file_key_sentences")).toEqual([{ localFileId: "lf-9" }]);
    expect(posted("/api/local-file-analyses")).toEqual([
      {
        analyzedCharCount: 42,
        checksum: "sum-1",
        combinedText: "Delivery in May.",
        extractionMethod: "PLAIN_TEXT",
        fileName: "minutes.md",
        keySentences: ["Delivery in May."],
        localFileId: "lf-9",
        mimeType: "text/markdown",
        resourceId: "res-1",
        sourceCharCount: 42,
        textTruncated: false,
      },
    ]);
    expect(commands("mark_local_file_analyses_sent")).toEqual([
      { results: [{ checksum: "sum-1", errorMessage: null, localFileId: "lf-9", resourceId: "res-1", status: "SYNCED" }] },
    ]);
    expect(posted("/api/ai/analyze-resource")).toEqual([]);
  });
});
