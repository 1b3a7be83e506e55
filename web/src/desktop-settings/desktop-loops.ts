// The background loops' operations that the settings page calls: the activity capture and the
// managed-folder sync live with the loops, which the main window's launch starts. The page reaches
// them through this one record so that it runs (and is tested) without them; until the loops are
// installed, consent changes have nobody to tell and the loop operations answer as outside the shell.
import { unavailable, type LocalAdapterResult } from "@/shell/bridge/adapters";
import type { ActivityAutoCaptureStatus, ActivityLog } from "@/activity/activity-groups";

// Posted by the capture after every successful record, detail {todayActivities}.
export const LOCAL_ACTIVITY_RECORDED_EVENT = "teroa:local-activity-recorded";

export interface FileEventSyncSummary {
  analysisFailedCount?: number;
  sentCount?: number;
  [key: string]: unknown;
}

export interface FolderCleanupSummary {
  deletedCount: number;
  failedCount: number;
  matchedCount?: number;
  scannedCount?: number;
}

export interface DesktopLoops {
  recordCurrentActivityContext(input: {
    consentGranted: boolean;
    recordMode: "incremental" | "full";
    roomId: string | null;
  }): Promise<LocalAdapterResult<{ todayActivities?: ActivityLog[]; appName?: string | null; windowTitle?: string | null; [key: string]: unknown }>>;
  subscribeActivityAutoCaptureStatus(listener: (status: ActivityAutoCaptureStatus) => void): () => void;
  notifyActivityConsentChanged(enabled: boolean): void;
  notifyManagedFolderConsentChanged(enabled: boolean): void;
  syncPersonalLocalFileEventsToServer(input: {
    consentGranted: boolean;
    limit?: number;
    localFolderId?: string;
  }): Promise<LocalAdapterResult<FileEventSyncSummary>>;
  deletePersonalFolderResourcesOnServer(input: { folderPath: string }): Promise<LocalAdapterResult<FolderCleanupSummary>>;
}

const noLoops: DesktopLoops = {
  recordCurrentActivityContext: async () => unavailable("record_activity_context"),
  subscribeActivityAutoCaptureStatus(listener) {
    listener({ lastStatus: "stopped", running: false });
    return () => {};
  },
  notifyActivityConsentChanged: () => {},
  notifyManagedFolderConsentChanged: () => {},
  syncPersonalLocalFileEventsToServer: async () => unavailable("stage_local_file_events_for_sync"),
  deletePersonalFolderResourcesOnServer: async () => unavailable("find_local_file_by_resource_id"),
};

let installed: DesktopLoops = noLoops;

export function installDesktopLoops(loops: Partial<DesktopLoops>): void {
  installed = { ...noLoops, ...loops };
}

export function desktopLoops(): DesktopLoops {
  return installed;
}
