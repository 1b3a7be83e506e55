// The settings page reaches the background loops of this window through one record, installed
// when its code first loads.
import { SettingsPage } from "@/app-pages/settings/SettingsPage";
import { installDesktopLoops, type DesktopLoops } from "@/desktop-settings/desktop-loops";
import { notifyActivityConsentChanged, subscribeActivityAutoCaptureStatus } from "@/loops/activity-capture";
import { recordCurrentActivityContext } from "@/loops/activity-record";
import { deletePersonalFolderResourcesOnServer, syncPersonalLocalFileEventsToServer } from "@/loops/folder-operations";
import { notifyManagedFolderConsentChanged } from "@/loops/folder-sync-loop";

installDesktopLoops({
  recordCurrentActivityContext: recordCurrentActivityContext as DesktopLoops["recordCurrentActivityContext"],
  subscribeActivityAutoCaptureStatus: subscribeActivityAutoCaptureStatus as DesktopLoops["subscribeActivityAutoCaptureStatus"],
  notifyActivityConsentChanged,
  notifyManagedFolderConsentChanged,
  syncPersonalLocalFileEventsToServer: syncPersonalLocalFileEventsToServer as DesktopLoops["syncPersonalLocalFileEventsToServer"],
  deletePersonalFolderResourcesOnServer: deletePersonalFolderResourcesOnServer as DesktopLoops["deletePersonalFolderResourcesOnServer"],
});

export function SettingsRoutePage() {
  return <SettingsPage />;
}
