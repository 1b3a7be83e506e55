// The simple managed-folder adapters: each tests its gates in order, and only then runs its command.
import { t } from "@/i18n/messages";
import { blocked, hasProjectRoomScope, runTauriAdapter, unavailable, type LocalAdapterResult } from "./adapters";
import { invokeTauriCommand } from "./commands";
import type { CommandName } from "./command-names";
import { isTauriRuntime } from "./runtime";

export interface ManagedFolderScope {
  consentGranted?: boolean;
  roomId?: string | null;
  localFolderId?: string;
  localFileId?: string;
  resourceId?: string;
  path?: string;
  enabled?: boolean;
  query?: string;
  limit?: number;
  maxChars?: number;
  maxAttempts?: number;
}

type Gate = "consent" | "scope";

function refusal(gate: Gate, scope: ManagedFolderScope, command: string): LocalAdapterResult<never> | null {
  if (gate === "consent" && !scope.consentGranted)
    return blocked("local_folder_consent_required", t("local.folder.consentRequired"), command);
  if (gate === "scope" && hasProjectRoomScope(scope)) return blocked("personal_scope_only", t("local.folder.personalOnly"), command);
  return null;
}

function guarded(
  command: CommandName,
  gates: (scope: ManagedFolderScope) => Gate[],
  input: (scope: ManagedFolderScope) => Record<string, unknown> | undefined,
) {
  return (scope: ManagedFolderScope = {}): Promise<LocalAdapterResult> => {
    if (!isTauriRuntime()) return Promise.resolve(unavailable(command));
    for (const gate of gates(scope)) {
      const refused = refusal(gate, scope, command);
      if (refused) return Promise.resolve(refused);
    }
    const args = input(scope);
    return runTauriAdapter(command, () => invokeTauriCommand(command, args === undefined ? undefined : { input: args }));
  };
}

const consentThenScope = (): Gate[] => ["consent", "scope"];
const folderId = (scope: ManagedFolderScope) => ({ localFolderId: scope.localFolderId });
const fileId = (scope: ManagedFolderScope) => ({ localFileId: scope.localFileId });

export const listPersonalManagedFolders = () =>
  runTauriAdapter("list_managed_folders", () => invokeTauriCommand("list_managed_folders"));
export const selectPersonalManagedFolder = guarded("select_managed_folder", consentThenScope, (s) =>
  s.path ? { path: s.path } : undefined,
);
export const scanPersonalManagedFolder = guarded("scan_managed_folder", consentThenScope, folderId);
export const getPersonalManagedFolderIndexProgress = guarded("get_index_progress", consentThenScope, folderId);
export const setPersonalManagedFolderSync = guarded(
  "set_folder_sync",
  (s) => (s.enabled ? ["consent", "scope"] : ["scope"]),
  (s) => ({ enabled: Boolean(s.enabled), localFolderId: s.localFolderId }),
);
export const removePersonalManagedFolder = guarded("remove_managed_folder", () => ["scope"], folderId);
export const watchPersonalManagedFolder = guarded("watch_managed_folder", consentThenScope, folderId);
export const searchPersonalLocalFiles = guarded("search_local_files", consentThenScope, (s) => ({
  limit: s.limit,
  query: s.query,
}));
export const openPersonalLocalFile = guarded("open_local_file", consentThenScope, fileId);
export const readPersonalLocalFilePreview = guarded("read_local_file_preview", consentThenScope, (s) => ({
  localFileId: s.localFileId,
  maxChars: s.maxChars,
}));
export const findPersonalLocalFileByResourceId = guarded("find_local_file_by_resource_id", consentThenScope, (s) => ({
  resourceId: s.resourceId,
}));
export const reindexPersonalLocalFile = guarded("reindex_file", consentThenScope, fileId);
export const getPersonalLocalFileAnalysisStatus = guarded(
  "get_local_file_analysis_status",
  () => ["scope", "consent"],
  (s) => ({ maxAttempts: s.maxAttempts }),
);
