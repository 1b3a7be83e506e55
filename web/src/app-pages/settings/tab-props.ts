// What every tab of the settings page gets from the page.
import type { StatusMessage } from "@/desktop-settings/desktop-format";
import type { DesktopOperations } from "@/desktop-settings/desktop-operations";
import type { SettingsData } from "./settings-load";
import type { SettingsServices } from "./settings-services";

export interface TabProps {
  data: SettingsData;
  ready: boolean;
  desktop: boolean;
  // False until the first render has found out whether the page runs inside the shell.
  desktopKnown: boolean;
  services: SettingsServices;
  ops: DesktopOperations;
  update(change: (data: SettingsData) => SettingsData): void;
  say(message: StatusMessage): void;
}
