// The sign-in diagnostics a build can switch on: inside the shell, on the main window's pages, a
// global object that reports the stored session and the shell's copy without showing a token.
import { describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/preact";
import { installFakeShell, type FakeShell, fakeShellPerTest } from "./shell-fixture";
import { sessionFor, storeSession } from "./service-fixture";

let shell: FakeShell | undefined;
fakeShellPerTest({
  freshModules: true,
  after: () => {
    shell = undefined;
    vi.unstubAllEnvs();
    window.history.replaceState(null, "", "/");
    delete (window as any).__TEROA_AUTH_DIAGNOSTICS__;
  },
});

const diagnostics = () => (window as any).__TEROA_AUTH_DIAGNOSTICS__ as { inspect(): Promise<any> } | undefined;

describe("the sign-in diagnostics", () => {
  it("report the stored session and the shell's copy side by side, and never a token", async () => {
    shell = installFakeShell();
    const { installAuthDiagnostics } = await import("@/session/auth-diagnostics");
    const stored = sessionFor(1, { clientType: "TAURI", savedAtMs: 5 });
    storeSession(stored);
    await (window as any).__TEROA__.invoke("store_tauri_auth_session", {
      input: { sessionJson: JSON.stringify(sessionFor(2, { refreshToken: "dev-refresh-token:x", clientType: "TAURI" })) },
    });
    installAuthDiagnostics(true);
    const report = await diagnostics()!.inspect();
    expect(report).toMatchObject({
      inShell: true,
      mirrorAdoption: false,
      sameSession: false,
      local: { present: true, valid: true, missingFields: [], clientType: "TAURI", tokenType: "Bearer", savedAtMs: 5, userId: "user-1" },
      mirror: { present: true, valid: false, developmentSession: true, readError: null },
    });
    const text = JSON.stringify(report);
    for (const secret of ["access-1", "refresh-1", "access-2", "dev-refresh-token:x"]) expect(text).not.toContain(secret);
  });

  it("only read: an invalid record stays stored and is reported with the fields it lacks", async () => {
    shell = installFakeShell();
    const { installAuthDiagnostics } = await import("@/session/auth-diagnostics");
    const { tokenType: _drop, ...partial } = sessionFor(1);
    window.localStorage.setItem("teroa-auth-session", JSON.stringify(partial));
    installAuthDiagnostics(true);
    const report = await diagnostics()!.inspect();
    expect(report.local).toMatchObject({ present: true, parses: true, valid: false, missingFields: ["tokenType"] });
    expect(report.mirror).toMatchObject({ present: false, valid: false });
    expect(window.localStorage.getItem("teroa-auth-session")).not.toBeNull();
  });

  it.each([
    ["switched off", false, true],
    ["outside the shell", true, false],
  ])("are not installed %s", async (_name, enabled, inShell) => {
    if (inShell) shell = installFakeShell();
    const { installAuthDiagnostics } = await import("@/session/auth-diagnostics");
    installAuthDiagnostics(enabled);
    expect(diagnostics()).toBeUndefined();
  });

  it.each([
    ["a main window page", "/app/settings", true],
    ["a widget page", "/desktop-widget/", false],
  ])("the build switch installs them on %s: %s", async (_name, path, installed) => {
    vi.stubEnv("NEXT_PUBLIC_TEROA_TAURI_AUTH_DIAGNOSTICS", "true");
    window.history.replaceState(null, "", path);
    shell = installFakeShell({ label: installed ? "main" : "teroa-widget-todo" });
    storeSession(sessionFor(1));
    const { TauriRuntimeGates } = await import("@/shell/bridge/gates");
    render(<TauriRuntimeGates />);
    expect(Boolean(diagnostics())).toBe(installed);
  });
});
