// Puts a fake shell under the page for one test, and takes it away afterwards.
import { afterEach, beforeEach, vi } from "vitest";
import { cleanup } from "@testing-library/preact";
import "../support/fake-bridge.js";
import { shellPermissions } from "../support/permissions.mjs";
import { loadFramework } from "@/shell/bridge/load-framework";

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

// The shells installed since the last test ended, taken away when the next one ends.
const installed = new Set<FakeShell>();

export function installFakeShell(config: Record<string, unknown> = {}): FakeShell {
  window.localStorage.clear();
  const install = (globalThis as any).installTeroaFakeBridge as (config: unknown) => FakeShell;
  const shell = install({ permissions: shellPermissions(), ...config });
  installed.add(shell);
  return shell;
}

export interface ShellPerTest {
  // Loads every module afresh before each test, so that a module's caches start empty.
  freshModules?: boolean;
  // Loads the page-side interface before each test, as a window's page does before it renders.
  framework?: boolean;
  // Puts back the globals a test stubbed and the functions it spied on.
  restoreStubs?: boolean;
  // A file's own steps, after the shared ones before a test and after the shell is gone after it.
  before?: () => unknown;
  after?: () => unknown;
}

// The hooks of a file whose tests may install a fake shell: each test starts with empty storage,
// and after it the rendered pages are unmounted, the shells it installed are taken away and the
// storage is emptied again.
export function fakeShellPerTest(options: ShellPerTest = {}): void {
  beforeEach(async () => {
    if (options.freshModules) vi.resetModules();
    window.localStorage.clear();
    if (options.framework) await loadFramework();
    await options.before?.();
  });
  afterEach(async () => {
    cleanup();
    for (const shell of installed) shell.uninstall();
    installed.clear();
    await options.after?.();
    window.localStorage.clear();
    if (options.restoreStubs) {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });
}

// Commands only, without the permission check's own calls.
export function commandCalls(shell: FakeShell) {
  return shell.calls.filter((call) => !call.name.startsWith("plugin:"));
}
