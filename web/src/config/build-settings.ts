// Build settings of the pages. Unset in the shipped build, where each takes its default; a local
// build may point the pages at the fake service. The shell's content security policy is built from
// the same two addresses (TEROA_SERVICE_ORIGIN and TEROA_REALTIME_URL of the CMake build).
export const DEFAULT_SERVICE_ORIGIN = "https://api.teroa.app";

function setting(value: string | undefined): string {
  return (value ?? "").trim();
}

export function getApiBaseUrl(): string {
  return (setting(import.meta.env.NEXT_PUBLIC_TEROA_API_BASE_URL) || DEFAULT_SERVICE_ORIGIN).replace(/\/+$/, "");
}

// The realtime endpoint: the setting, else "/ws" on the service's host with the matching
// WebSocket scheme.
export function getRealtimeUrl(): string {
  const given = setting(import.meta.env.NEXT_PUBLIC_TEROA_REALTIME_URL);
  if (given) return given;
  return `${getApiBaseUrl().replace(/^http/, "ws")}/ws`;
}
