import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/preact";
import { LandingPage } from "@/app-pages/LandingPage";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";

beforeEach(() => {
  window.localStorage.clear();
  chooseLocaleForPage("en");
});
// Unmounting finishes after cleanup returns; the forced theme is given back only then.
afterEach(async () => {
  cleanup();
  await vi.waitFor(() => expect(document.documentElement.getAttribute("data-theme")).not.toBe("light"));
  document.documentElement.removeAttribute("data-theme");
});

const mount = () =>
  render(
    <I18nProvider>
      <LandingPage />
    </I18nProvider>,
  );

describe("the landing page", () => {
  it("sends a visitor to sign-in, and a signed-in user into the app once the session appears", () => {
    const view = mount();
    expect(view.getByRole("link", { name: "Log in" }).getAttribute("href")).toBe("/login");
    act(() => {
      window.localStorage.setItem("teroa-auth-session", JSON.stringify({ accessToken: "a", user: { id: "u1" } }));
      window.dispatchEvent(new Event("teroa:auth-session-change"));
    });
    expect(view.getAllByRole("link", { name: "Open the app" }).map((link) => link.getAttribute("href"))).toEqual(["/app", "/app"]);
  });

  it("offers both downloads and the download section by address", () => {
    const view = mount();
    expect(view.getByRole("link", { name: "Download for macOS" }).getAttribute("href")).toBe("/downloads/macos/Teroa-macOS-0.1.5-arm64.dmg");
    expect(view.getByRole("link", { name: "Download for Windows" }).getAttribute("href")).toBe("/downloads/windows/Teroa-Windows-latest.exe");
    expect(view.container.querySelector("#download")).not.toBeNull();
    expect(view.getAllByRole("link", { name: "Download" })[0].getAttribute("href")).toBe("/#download");
  });

  it("forces the light theme while shown and gives the previous one back", async () => {
    document.documentElement.setAttribute("data-theme", "dark");
    const view = mount();
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    view.unmount();
    await vi.waitFor(() => expect(document.documentElement.getAttribute("data-theme")).toBe("dark"));
  });
});
