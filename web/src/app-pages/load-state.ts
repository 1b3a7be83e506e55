// The load state every member page keeps, and the text an offline page shows.
export type LoadState<T> =
  | { kind: "loading" }
  | { kind: "ready"; data: T }
  | { kind: "empty" }
  | { kind: "auth" }
  | { kind: "offline"; message: string | null };

// A 401 is the sign-in prompt; any other failure is offline, with the error's own words unless
// they are the browser's bare network failure.
export function failedLoad<T>(error: unknown): LoadState<T> {
  if ((error as { status?: unknown } | null)?.status === 401) return { kind: "auth" };
  const message = error instanceof Error ? error.message.trim() : "";
  return { kind: "offline", message: message && message !== "Failed to fetch" ? message : null };
}
