import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { consents, familiesMock, resetService, service, settingsMock } from "./service-mock";

vi.mock("@/service/families", () => familiesMock());
vi.mock("@/service/settings-api", () => settingsMock());

let connect: typeof import("@/loops/folder-connect");
let loop: typeof import("@/loops/folder-sync-loop");
let shell: FakeShell;
const names = () => commandCalls(shell).map((call) => call.name);

beforeEach(async () => {
  vi.resetModules();
  resetService();
  shell = installFakeShell({ label: "main" });
  shell.setReply("select_managed_folder", { localFolderId: "f9", name: "New", path: "/home/u/New" });
  shell.setReply("scan_managed_folder", { changedCount: 2, localFolderId: "f9", scannedAt: "x" });
  shell.setReply("watch_managed_folder", { localFolderId: "f9", watching: true });
  shell.setReply("stage_local_file_events_for_sync", { events: [], stagedAt: "x" });
  connect = await import("@/loops/folder-connect");
  loop = await import("@/loops/folder-sync-loop");
});

afterEach(async () => {
  await loop.stopManagedFolderAutoSync();
  shell.uninstall();
});

describe("connecting a folder", () => {
  it.each([
    ["the consent cannot be saved", () => service.updatePrivacyConsents.mockRejectedValue(new Error("503"))],
    ["the service keeps the consent off", () => service.updatePrivacyConsents.mockResolvedValue(consents(false, false))],
  ])("%s: the folder stays registered and nothing of it is scanned, watched or synced", async (_name, script) => {
    script();
    const outcome = await connect.connectPersonalManagedFolder({ consentGranted: false });
    expect(outcome.stage).toBe("consent");
    expect(names()).toEqual(["select_managed_folder"]);
    expect(loop.isManagedFolderAutoSyncRunning()).toBe(false);
    if (outcome.stage === "consent") expect(outcome.consentResult.status).toBe("failed");
  });

  it("with the consent stored, the loop hears of it and the folder is scanned, watched and synced", async () => {
    const outcome = await connect.connectPersonalManagedFolder({ consentGranted: false });
    expect(service.updatePrivacyConsents).toHaveBeenCalledWith({ localFolderEnabled: true });
    expect(outcome.stage).toBe("synced");
    expect(loop.isManagedFolderAutoSyncRunning()).toBe(true);
    const folderCalls = commandCalls(shell).filter((call) => call.args?.input?.localFolderId === "f9").map((call) => call.name);
    expect(folderCalls).toEqual(["scan_managed_folder", "watch_managed_folder", "stage_local_file_events_for_sync"]);
  });

  it("with the consent already on, nothing is saved again", async () => {
    const outcome = await connect.connectPersonalManagedFolder({ consentGranted: true });
    expect(outcome.stage).toBe("synced");
    expect(service.updatePrivacyConsents).not.toHaveBeenCalled();
  });

  it("a cancelled picker ends there", async () => {
    shell.fail("select_managed_folder", "folder selection cancelled");
    const outcome = await connect.connectPersonalManagedFolder({ consentGranted: false });
    expect(outcome).toMatchObject({ stage: "select", selection: { status: "failed", message: "folder selection cancelled" } });
    expect(service.updatePrivacyConsents).not.toHaveBeenCalled();
  });
});
