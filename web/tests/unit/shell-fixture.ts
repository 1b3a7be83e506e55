// Puts a fake shell under the page for one test, and takes it away afterwards.
import "../support/fake-bridge.js";
import { shellPermissions } from "../support/permissions.mjs";

export interface FakeShell {
  label: string;
  calls: { name: string; args?: any; at: number }[];
  setReply(name: string, value: unknown): void;
  fail(name: string, message: unknown): void;
  clearFault(name: string): void;
  delay(name: string, ms: number): void;
  emitFromShell(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  state(): any;
  reset(): void;
  commandNames: string[];
  uninstall(): void;
}

export function installFakeShell(config: Record<string, unknown> = {}): FakeShell {
  window.localStorage.clear();
  const install = (globalThis as any).installTeroaFakeBridge as (config: unknown) => FakeShell;
  return install({ permissions: shellPermissions(), ...config });
}

// Commands only, without the permission check's own calls.
export function commandCalls(shell: FakeShell) {
  return shell.calls.filter((call) => !call.name.startsWith("plugin:"));
}
