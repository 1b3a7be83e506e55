import { describe, expect, it } from "vitest";
import { readBuildSwitches } from "@/config/build-switches";

describe("build switches", () => {
  it("take their shipped values when unset", () => {
    expect(readBuildSwitches({})).toEqual({
      apiGetDedupe: true,
      widgetUsageAutoSync: true,
      tauriAuthMirrorRestore: false,
      tauriAuthDiagnostics: false,
      agentCitationDebug: false,
    });
  });

  it.each([
    ["NEXT_PUBLIC_TEROA_API_GET_DEDUPE", "apiGetDedupe", { false: false, true: true, "0": true }],
    ["NEXT_PUBLIC_TEROA_WIDGET_USAGE_AUTO_SYNC", "widgetUsageAutoSync", { false: false, FALSE: true }],
    ["NEXT_PUBLIC_TEROA_TAURI_AUTH_MIRROR_RESTORE", "tauriAuthMirrorRestore", { true: true, "1": false, TRUE: false }],
    ["NEXT_PUBLIC_TEROA_TAURI_AUTH_DIAGNOSTICS", "tauriAuthDiagnostics", { true: true, yes: false }],
    ["NEXT_PUBLIC_AGENT_CITATION_DEBUG", "agentCitationDebug", { true: true, false: false }],
  ] as const)("%s switches only on its exact word", (name, member, cases) => {
    for (const [value, expected] of Object.entries(cases)) {
      expect(readBuildSwitches({ [name]: value })[member], `${name}=${value}`).toBe(expected);
    }
  });
});
