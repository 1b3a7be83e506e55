// Connecting a new managed folder from the settings page: the shell's picker registers it, and only
// once the managed-folder consent is stored at the service does anything of it reach the service.
// A consent that could not be saved leaves the folder registered but unsynced, and says so.
import { t } from "@/i18n/messages";
import { settingsApi, type PrivacyConsents } from "@/service/settings-api";
import { failed, getErrorMessage, type LocalAdapterResult } from "@/shell/bridge/adapters";
import { tauriCommands } from "@/shell/bridge/commands";
import { scanPersonalManagedFolder, selectPersonalManagedFolder, watchPersonalManagedFolder } from "@/shell/bridge/folder-adapters";
import { syncPersonalLocalFileEventsToServer } from "./folder-operations";
import { notifyManagedFolderConsentChanged } from "./folder-sync-loop";

export interface ConnectedFolder {
  localFolderId: string;
  name?: string;
  path?: string;
}

export type FolderConnectOutcome =
  | { stage: "select"; selection: LocalAdapterResult }
  | { stage: "consent"; selection: LocalAdapterResult<ConnectedFolder>; consentResult: LocalAdapterResult<never> }
  | {
      stage: "synced";
      selection: LocalAdapterResult<ConnectedFolder>;
      consents: PrivacyConsents | null;
      scan: LocalAdapterResult;
      watch: LocalAdapterResult;
      sync: LocalAdapterResult;
    };

export async function connectPersonalManagedFolder(input: { consentGranted: boolean }): Promise<FolderConnectOutcome> {
  const consentWasOn = input.consentGranted === true;
  const selection = await selectPersonalManagedFolder({ consentGranted: true });
  if (selection.status !== "ready") return { stage: "select", selection };
  const folder = selection.data as ConnectedFolder;
  let consents: PrivacyConsents | null = null;
  if (!consentWasOn) {
    try {
      consents = await settingsApi.updatePrivacyConsents({ localFolderEnabled: true });
    } catch (error) {
      return { stage: "consent", selection: selection as LocalAdapterResult<ConnectedFolder>, consentResult: consentFailure(getErrorMessage(error)) };
    }
    if (!consents.localFolderEnabled)
      return { stage: "consent", selection: selection as LocalAdapterResult<ConnectedFolder>, consentResult: consentFailure() };
    notifyManagedFolderConsentChanged(true);
  }
  const scope = { consentGranted: true, localFolderId: folder.localFolderId };
  const scan = await scanPersonalManagedFolder(scope);
  const watch = await watchPersonalManagedFolder(scope);
  const sync = await syncPersonalLocalFileEventsToServer({ consentGranted: true, limit: 20, localFolderId: folder.localFolderId });
  tauriCommands.watchAllManagedFolders().catch(() => {});
  return { stage: "synced", selection: selection as LocalAdapterResult<ConnectedFolder>, consents, scan, watch, sync };
}

function consentFailure(detail?: string): LocalAdapterResult<never> {
  const text = t("local.folder.consentNotSaved");
  return failed(detail ? `${text} (${detail})` : text, "select_managed_folder");
}
