import { describe, expect, it, vi } from "vitest";
import { startResourceAnalysis } from "@/app-pages/resources/analysis-route";
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import { fakeServices, ready } from "./fake-services";

const blocked: LocalAdapterResult = {
  status: "blocked",
  commandName: "find_local_file_by_resource_id",
  environment: "tauri",
  message: "consent",
  reason: "local_folder_consent_required",
};
const file = (name: string) => ready({ localFileId: "lf-1", name, path: `/home/u/Work/${name}`, resourceId: "res-1" });

type Case = {
  name: string;
  inShell: boolean;
  board: string | null;
  resourceRoom?: string | null;
  consent: boolean | "fails";
  found: LocalAdapterResult | "throws";
  path: "device" | "service";
};

const cases: Case[] = [
  { name: "a managed-folder file with the consent", inShell: true, board: null, consent: true, found: file("minutes.md"), path: "device" },
  { name: "an upper-case analysable extension", inShell: true, board: null, consent: true, found: file("REPORT.PDF"), path: "device" },
  { name: "outside the shell", inShell: false, board: null, consent: true, found: file("minutes.md"), path: "service" },
  { name: "a room's board", inShell: true, board: "room-1", consent: true, found: file("minutes.md"), path: "service" },
  { name: "a resource of a room", inShell: true, board: null, resourceRoom: "room-1", consent: true, found: file("minutes.md"), path: "service" },
  { name: "without the consent", inShell: true, board: null, consent: false, found: file("minutes.md"), path: "service" },
  { name: "a consent that cannot be read", inShell: true, board: null, consent: "fails", found: file("minutes.md"), path: "service" },
  { name: "no local file", inShell: true, board: null, consent: true, found: ready(null), path: "service" },
  { name: "a record without a local file id", inShell: true, board: null, consent: true, found: ready({ name: "a.md" }), path: "service" },
  { name: "a refused lookup", inShell: true, board: null, consent: true, found: blocked, path: "service" },
  { name: "a lookup that throws", inShell: true, board: null, consent: true, found: "throws", path: "service" },
  { name: "a file the shell cannot read text from", inShell: true, board: null, consent: true, found: file("photo.png"), path: "service" },
  { name: "a file without an extension", inShell: true, board: null, consent: true, found: file("README"), path: "service" },
];

describe("where a resource's analysis runs", () => {
  it.each(cases)("$name: $path", async ({ inShell, board, resourceRoom, consent, found, path }) => {
    const services = fakeServices({
      inShell,
      folderConsent: vi.fn(async () => (consent === "fails" ? Promise.reject(new Error("offline")) : consent)),
      findLocalFile: vi.fn(async () => (found === "throws" ? Promise.reject(new Error("db lock failed")) : found)),
      analyze: vi.fn(async () => ({ jobId: "job-service" })),
      analyzeOnDevice: vi.fn(async () => ready({ job: { id: "job-device" }, extraction: {}, sentAt: "now" })),
    });
    const started = await startResourceAnalysis(services, { id: "res-1", roomId: resourceRoom ?? null }, board);
    expect(started).toEqual({ path, jobId: path === "device" ? "job-device" : "job-service" });
    if (path === "device") {
      expect(services.findLocalFile).toHaveBeenCalledWith("res-1", true);
      expect(services.analyzeOnDevice).toHaveBeenCalledWith({ consentGranted: true, localFileId: "lf-1", resourceId: "res-1" });
      expect(services.analyze).not.toHaveBeenCalled();
    } else {
      expect(services.analyzeOnDevice).not.toHaveBeenCalled();
      const [resourceId, key] = (services.analyze as ReturnType<typeof vi.fn>).mock.calls[0];
      expect(resourceId).toBe("res-1");
      expect(key).toMatch(/^[0-9a-f-]{36}$/);
    }
    // Without the consent the shell is not asked about the file at all.
    if (consent !== true || !inShell || board || resourceRoom) expect(services.findLocalFile).not.toHaveBeenCalled();
  });

  it("an on-device answer without a job gives nothing to follow", async () => {
    const services = fakeServices({ inShell: true, findLocalFile: vi.fn(async () => file("notes.txt")), analyzeOnDevice: vi.fn(async () => ready({ job: { items: [] } })) });
    await expect(startResourceAnalysis(services, { id: "res-1" }, null)).resolves.toEqual({ path: "device", jobId: null });
  });

  it("a failed on-device analysis is thrown with its message, without a second try at the service", async () => {
    const services = fakeServices({
      inShell: true,
      findLocalFile: vi.fn(async () => file("notes.txt")),
      analyzeOnDevice: vi.fn(async () => ({ ...blocked, status: "failed" as const, reason: "tauri_command_failed" as const, message: "POST failed" })),
    });
    await expect(startResourceAnalysis(services, { id: "res-1" }, null)).rejects.toThrow("POST failed");
    expect(services.analyze).not.toHaveBeenCalled();
  });
});
