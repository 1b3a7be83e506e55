// Build-time switches of the pages, read once when the code loads. None is set in the shipped
// build, so each takes the value it has when absent.
export type SwitchSource = Record<string, string | undefined>;

export interface BuildSwitches {
  apiGetDedupe: boolean;
  widgetUsageAutoSync: boolean;
  tauriAuthMirrorRestore: boolean;
  tauriAuthDiagnostics: boolean;
  agentCitationDebug: boolean;
}

// On unless the build says "false"; off unless it says "true".
const onUnlessFalse = (value: string | undefined) => value !== "false";
const offUnlessTrue = (value: string | undefined) => value === "true";

// The capture interval setting is deliberately not read: the capture runs every 30000 ms, and the
// development access token setting is never honoured by the pages.
export function readBuildSwitches(source: SwitchSource): BuildSwitches {
  return {
    apiGetDedupe: onUnlessFalse(source.NEXT_PUBLIC_TEROA_API_GET_DEDUPE),
    widgetUsageAutoSync: onUnlessFalse(source.NEXT_PUBLIC_TEROA_WIDGET_USAGE_AUTO_SYNC),
    tauriAuthMirrorRestore: offUnlessTrue(source.NEXT_PUBLIC_TEROA_TAURI_AUTH_MIRROR_RESTORE),
    tauriAuthDiagnostics: offUnlessTrue(source.NEXT_PUBLIC_TEROA_TAURI_AUTH_DIAGNOSTICS),
    agentCitationDebug: offUnlessTrue(source.NEXT_PUBLIC_AGENT_CITATION_DEBUG),
  };
}

export const buildSwitches: BuildSwitches = readBuildSwitches({
  NEXT_PUBLIC_TEROA_API_GET_DEDUPE: import.meta.env.NEXT_PUBLIC_TEROA_API_GET_DEDUPE,
  NEXT_PUBLIC_TEROA_WIDGET_USAGE_AUTO_SYNC: import.meta.env.NEXT_PUBLIC_TEROA_WIDGET_USAGE_AUTO_SYNC,
  NEXT_PUBLIC_TEROA_TAURI_AUTH_MIRROR_RESTORE: import.meta.env.NEXT_PUBLIC_TEROA_TAURI_AUTH_MIRROR_RESTORE,
  NEXT_PUBLIC_TEROA_TAURI_AUTH_DIAGNOSTICS: import.meta.env.NEXT_PUBLIC_TEROA_TAURI_AUTH_DIAGNOSTICS,
  NEXT_PUBLIC_AGENT_CITATION_DEBUG: import.meta.env.NEXT_PUBLIC_AGENT_CITATION_DEBUG,
});
