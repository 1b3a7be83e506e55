import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render } from "@testing-library/preact";
import { RoomWorkPage } from "@/app-pages/rooms/RoomWorkPage";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";

beforeEach(() => chooseLocaleForPage("en"));
afterEach(() => cleanup());

describe("the work page's address", () => {
  it.each(["", "?roomId=", "?roomId=%20", "?tab=work"])("without a room (%j) it says so and links back", (search) => {
    const view = render(
      <I18nProvider>
        <RoomWorkPage search={search} />
      </I18nProvider>,
    );
    expect(view.getByRole("alert").textContent).toContain("The project room couldn't be loaded.");
    expect(view.getByRole("link", { name: "Back to project rooms" }).getAttribute("href")).toBe("/app/project-rooms");
  });

  it("with a room shows the page", () => {
    // A service that has not answered yet: the page waits for it.
    const pending = new Proxy({}, { get: (_target, name) => (name === "sessionStore" ? null : name === "inShell" ? false : () => new Promise(() => {})) });
    const view = render(
      <I18nProvider>
        <RoomWorkPage search="?roomId=r1" services={pending as never} />
      </I18nProvider>,
    );
    expect(view.queryByRole("alert")).toBeNull();
    expect(view.getByRole("status").textContent).toBe("Loading");
  });
});
