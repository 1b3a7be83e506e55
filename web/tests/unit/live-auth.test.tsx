import { render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
import { checkLiveAuth, useLiveAuthState } from "@/session/live-auth";
import { clearStoredAuthSession } from "@/session/session-store";
import { fakeShellPerTest, installFakeShell, type FakeShell } from "./shell-fixture";
import { installFakeService, sessionFor, storeSession } from "./service-fixture";

let shell: FakeShell | undefined;
let service: ReturnType<typeof installFakeService>;

function Probe() {
  const state = useLiveAuthState();
  return <p data-testid="state">{`${state.status} ${String(state.user?.name ?? "-")}`}</p>;
}
const shown = () => screen.getByTestId("state").textContent;

fakeShellPerTest({
  restoreStubs: true,
  before: () => (service = installFakeService()),
  after: () => (shell = undefined),
});

describe("the live sign-in state", () => {
  it("is signed out without a session, and follows a sign-in and a sign-out", async () => {
    render(<Probe />);
    await waitUntil(() => expect(shown()).toBe("unauthenticated -"));
    storeSession(sessionFor(1));
    window.dispatchEvent(new Event("teroa:auth-session-change"));
    await waitUntil(() => expect(shown()).toBe("authenticated Sample User"));
    clearStoredAuthSession();
    await waitUntil(() => expect(shown()).toBe("unauthenticated -"));
  });

  it("in a browser any failure of the profile means signed out", async () => {
    storeSession(sessionFor(1));
    service.route("GET", "/api/me", () => ({ status: 500, error: { message: "down" } }));
    render(<Probe />);
    await waitUntil(() => expect(shown()).toBe("unauthenticated -"));
  });

  it("inside the shell on Windows reports the stored user at once and keeps it when the service is down", async () => {
    shell = installFakeShell();
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    storeSession(sessionFor(1, { user: { id: "user-1", name: "Stored Name" } }));
    service.route("GET", "/api/me", () => ({ status: 503, error: { message: "down" } }));
    const reports: unknown[] = [];
    await checkLiveAuth((state) => reports.push(state));
    expect(reports).toEqual([{ status: "authenticated", user: { id: "user-1", name: "Stored Name" } }]);
  });

  it("inside the shell on Windows a 401 that cannot be refreshed signs out", async () => {
    shell = installFakeShell();
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    storeSession(sessionFor(7, { accessToken: "access-stale" }));
    render(<Probe />);
    await waitUntil(() => expect(shown()).toBe("unauthenticated -"));
  });
});
