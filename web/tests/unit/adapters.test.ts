import { afterEach, describe, expect, it } from "vitest";
import * as adapters from "@/shell/bridge/folder-adapters";
import { getErrorMessage, hasProjectRoomScope, runTauriAdapter } from "@/shell/bridge/adapters";
import { commandCalls, installFakeShell, type FakeShell } from "./shell-fixture";

let shell: FakeShell | undefined;
afterEach(() => shell?.uninstall());

const consent = "local_folder_consent_required";
const personal = "personal_scope_only";
const room = { roomId: "room-1" };

// adapter, scope, expected reason (null: the command runs), the input it sends
const cases: [keyof typeof adapters, Record<string, unknown>, string | null, unknown][] = [
  ["searchPersonalLocalFiles", { consentGranted: true, ...room }, personal, null],
  ["searchPersonalLocalFiles", { consentGranted: false, ...room }, consent, null],
  ["searchPersonalLocalFiles", { consentGranted: true, query: "plan", limit: 5 }, null, { input: { limit: 5, query: "plan" } }],
  ["getPersonalLocalFileAnalysisStatus", { consentGranted: false, ...room }, personal, null],
  ["getPersonalLocalFileAnalysisStatus", { consentGranted: false }, consent, null],
  ["getPersonalLocalFileAnalysisStatus", { consentGranted: true, maxAttempts: 3 }, null, { input: { maxAttempts: 3 } }],
  ["removePersonalManagedFolder", { consentGranted: false, localFolderId: "f1" }, null, { input: { localFolderId: "f1" } }],
  ["removePersonalManagedFolder", { consentGranted: true, ...room }, personal, null],
  ["setPersonalManagedFolderSync", { consentGranted: false, enabled: false, localFolderId: "f1" }, null, { input: { enabled: false, localFolderId: "f1" } }],
  ["setPersonalManagedFolderSync", { consentGranted: false, enabled: true, localFolderId: "f1" }, consent, null],
  ["selectPersonalManagedFolder", { consentGranted: true }, null, undefined],
  ["selectPersonalManagedFolder", { consentGranted: true, path: "/home/u/docs" }, null, { input: { path: "/home/u/docs" } }],
  ["scanPersonalManagedFolder", { consentGranted: false }, consent, null],
  ["watchPersonalManagedFolder", { consentGranted: true, roomId: "" , localFolderId: "f2" }, null, { input: { localFolderId: "f2" } }],
  ["readPersonalLocalFilePreview", { consentGranted: true, localFileId: "l1", maxChars: 400 }, null, { input: { localFileId: "l1", maxChars: 400 } }],
  ["findPersonalLocalFileByResourceId", { consentGranted: true, resourceId: "r1" }, null, { input: { resourceId: "r1" } }],
];

describe("the folder adapters' gates", () => {
  it.each(cases)("%s with %j", async (name, scope, reason, input) => {
    shell = installFakeShell();
    const result = await (adapters[name] as (scope: unknown) => Promise<any>)(scope);
    if (reason) {
      expect(result).toMatchObject({ status: "blocked", reason, environment: "tauri" });
      expect(commandCalls(shell)).toEqual([]);
    } else {
      expect(result).toMatchObject({ status: "ready", environment: "tauri" });
      expect(commandCalls(shell).map((call) => call.args)).toEqual([input]);
    }
  });

  it("names the command and says why in the user's language", async () => {
    shell = installFakeShell();
    expect(await adapters.scanPersonalManagedFolder({ consentGranted: false })).toEqual({
      status: "blocked",
      commandName: "scan_managed_folder",
      environment: "tauri",
      message: "개인 관리 폴더는 사용자가 동의한 뒤에만 감시하거나 서버에 반영할 수 있습니다.",
      reason: consent,
    });
  });
});

describe("running an adapter", () => {
  it("gives the reply as data, or the failure's text", async () => {
    shell = installFakeShell();
    shell.setReply("list_managed_folders", [{ localFolderId: "f1" }]);
    expect(await adapters.listPersonalManagedFolders()).toEqual({
      status: "ready",
      commandName: "list_managed_folders",
      data: [{ localFolderId: "f1" }],
      environment: "tauri",
    });
    shell.fail("list_managed_folders", "database is locked");
    expect(await adapters.listPersonalManagedFolders()).toEqual({
      status: "failed",
      commandName: "list_managed_folders",
      environment: "tauri",
      message: "database is locked",
      reason: "tauri_command_failed",
    });
    expect(await runTauriAdapter("x", () => Promise.reject({ odd: true }))).toMatchObject({
      message: "알 수 없는 데스크톱 앱 오류가 발생했습니다.",
    });
  });

  it.each([
    [new Error("boom"), "boom"],
    ["plain text", "plain text"],
    [42, "알 수 없는 데스크톱 앱 오류가 발생했습니다."],
  ])("reads %j as %j", (error, text) => {
    expect(getErrorMessage(error)).toBe(text);
  });

  it.each([
    [{ roomId: "r" }, true],
    [{ roomId: "" }, false],
    [{}, false],
    [null, false],
  ])("takes %j as a project room scope: %s", (scope, expected) => {
    expect(hasProjectRoomScope(scope)).toBe(expected);
  });
});
