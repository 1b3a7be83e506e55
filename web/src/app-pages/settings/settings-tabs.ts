// The settings page's tabs and the address fragment that names one.
export const SETTINGS_TABS = ["account", "preferences", "notifications", "integrations", "privacy", "desktop"] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

export function tabFromHash(hash: string): SettingsTab {
  const name = hash.replace(/^#/, "");
  return (SETTINGS_TABS as readonly string[]).includes(name) ? (name as SettingsTab) : "account";
}

// Arrow keys move round the list; Home and End go to its ends.
export function tabAfterKey(current: SettingsTab, key: string): SettingsTab | null {
  const at = SETTINGS_TABS.indexOf(current);
  const last = SETTINGS_TABS.length - 1;
  switch (key) {
    case "ArrowRight":
    case "ArrowDown":
      return SETTINGS_TABS[at === last ? 0 : at + 1];
    case "ArrowLeft":
    case "ArrowUp":
      return SETTINGS_TABS[at === 0 ? last : at - 1];
    case "Home":
      return SETTINGS_TABS[0];
    case "End":
      return SETTINGS_TABS[last];
    default:
      return null;
  }
}
