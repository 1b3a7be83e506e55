import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/preact";
import { PageFrame } from "@/app-layout/mount-page";
import { chooseLocaleForPage } from "@/i18n/i18n-provider";
import { AuthCallbackPanel } from "@/session/auth-callback-panel";
import { rememberSignInState } from "@/session/sign-in-state";
import { installFakeService, sessionFor } from "../service-fixture";
import { waitUntil } from "../wait";

const stateWith = (returnTo: unknown) => btoa(JSON.stringify({ nonce: "n1", returnTo }));

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  chooseLocaleForPage("en");
});
afterEach(() => cleanup());

// The browser's sign-in return, in the page frame as the page mounts it.
describe("the sign-in return page", () => {
  it.each([
    ["a return into the chat", stateWith("/app/chat"), "/app/chat"],
    ["a return to the sign-in page", stateWith("/login"), "/app"],
    ["a return to another site", stateWith("https://elsewhere.example/app"), "/app"],
  ])("%s ends on %s", async (_, state, expected) => {
    const service = installFakeService();
    const { clientType: _drop, ...session } = sessionFor(1);
    service.route("POST", "/api/auth/google/callback", () => ({ data: session }));
    rememberSignInState(state);
    window.history.replaceState(null, "", `/auth/callback?code=c1&state=${encodeURIComponent(state)}`);
    const replace = vi.spyOn(window.location, "replace").mockImplementation(() => {});
    const view = render(
      <PageFrame path="/auth/callback">
        <AuthCallbackPanel />
      </PageFrame>,
    );
    await waitUntil(() => expect(replace).toHaveBeenCalledWith(expected));
    expect(view.getByText("Signed in. Taking you to the app.")).toBeTruthy();
    expect(service.requests("/api/auth/google/callback")[0].body).toMatchObject({ clientType: "WEB", code: "c1" });
  });

  it("without a code says so and signs no one in", async () => {
    const service = installFakeService();
    window.history.replaceState(null, "", "/auth/callback?error=access_denied");
    const view = render(
      <PageFrame path="/auth/callback">
        <AuthCallbackPanel />
      </PageFrame>,
    );
    await view.findByText("No sign-in code was returned from Google.");
    expect(service.requests("/api/auth/google/callback")).toHaveLength(0);
  });
});
