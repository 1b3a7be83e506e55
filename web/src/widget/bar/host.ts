// What the widget page lends the bar and the menu window: its service client, its room and the
// ways to refresh its data.
import type { WidgetDisplayProfile } from "../profile";
import type { WidgetScope } from "../query";
import type { WidgetServiceRequest } from "../service";

export interface BarHost {
  request: WidgetServiceRequest;
  inShell: boolean;
  roomId: string | null;
  windowsProfile: boolean;
  profile: WidgetDisplayProfile;
  chatCounter: number;
  setScope: (scope: WidgetScope) => void;
  // Every data domain afresh, then the display.
  refreshAll: () => void;
  refresh: () => void;
  countAlert: () => void;
}
