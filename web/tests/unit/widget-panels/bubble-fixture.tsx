// A bubble window's page under the fake shell, signed in, with the given service.
import { configure, render } from "@testing-library/preact";
import { vi } from "vitest";
import { GENEROUS_MS } from "../wait";
import { commandCalls, installFakeShell, type FakeShell } from "../shell-fixture";
import { DesktopWidgetPage } from "@/widget/page";
import type { StartupProfileName } from "@/widget/profile";
import { AUTH_SESSION_KEY } from "@/widget/session";
import type { WidgetServiceRequest } from "@/widget/service";
import { sessionFor } from "../service-fixture";

// Waits for what a loaded machine may take long to show. A test gets far longer than one wait, so
// that a wait that gives up reports what it waited for and the page it saw.
configure({ asyncUtilTimeout: GENEROUS_MS });
vi.setConfig({ testTimeout: 5 * GENEROUS_MS });

// `profile` is stored as the shell's start-up profile before the page reads it; without it the
// page runs the build's default one.
export function openBubble(
  search: string,
  request: WidgetServiceRequest,
  replies: Record<string, unknown> = {},
  profile?: StartupProfileName,
): { shell: FakeShell; view: ReturnType<typeof render> } {
  const bubble = new URLSearchParams(search).get("bubble") ?? "todo";
  const shell = installFakeShell({ label: `teroa-widget-${bubble}`, replies });
  if (profile)
    window.localStorage.setItem(
      "teroa-fake-shell-state",
      JSON.stringify({ prefs: { "tauri-runtime\nstartup_optimization_profile": JSON.stringify({ profile }) } }),
    );
  window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "fake-access" })));
  // The texts the tests look for are Korean: the language chosen in the app.
  window.localStorage.setItem("teroa-locale", "ko");
  const view = render(<DesktopWidgetPage search={search} request={request} />);
  return { shell, view };
}

export const callsOf = (shell: FakeShell, name: string) => commandCalls(shell).filter((call) => call.name === name);
export const usageEvents = (shell: FakeShell): string[] => shell.state().usageEvents.map((event: any) => event.eventType);

export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}
