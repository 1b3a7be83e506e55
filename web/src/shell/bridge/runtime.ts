// Whether a page runs inside the shell. Asked afresh on every call: a test or a late injection may
// change the answer during a page's life.

// What the shell injects before any page script runs (see the shell's page bridge).
export interface ShellBridgeObject {
  // The shell loaded this document again because the web process that drew the one before it ended.
  readonly recovered?: boolean;
  invoke(name: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<unknown>;
  emitTo(label: string, event: string, payload?: unknown): Promise<unknown>;
}

export const SHELL_BRIDGE_GLOBAL = "__TEROA__";
export const SHELL_SCHEME = "teroa:";

export function shellBridgeObject(): ShellBridgeObject | undefined {
  if (typeof window === "undefined") return undefined;
  const bridge = (window as unknown as Record<string, unknown>)[SHELL_BRIDGE_GLOBAL];
  return bridge && typeof bridge === "object" ? (bridge as ShellBridgeObject) : undefined;
}

// Only the shell's own scheme counts besides the bridge object: its host is "localhost", which a
// page on a developer's local web server has as well.
export function isTauriRuntime(): boolean {
  if (typeof window === "undefined") return false;
  if (shellBridgeObject()) return true;
  return window.location?.protocol === SHELL_SCHEME;
}

// A document the shell brought back after its web process ended: its windows are as the user left
// them, so what a page does at start to lay them out must take them up instead.
export function isRecoveredLoad(): boolean {
  return shellBridgeObject()?.recovered === true;
}

export function isWindowsTauriRuntime(): boolean {
  return isTauriRuntime() && typeof navigator !== "undefined" && navigator.userAgent.toLowerCase().includes("windows");
}

export type AuthClientType = "TAURI" | "WEB";

export function resolveAuthClientType(): AuthClientType {
  return isTauriRuntime() ? "TAURI" : "WEB";
}
