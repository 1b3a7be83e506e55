import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { failedLoad } from "@/app-pages/load-state";
import { ProjectRoomsPage } from "@/app-pages/rooms/ProjectRoomsPage";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge/page-events";

beforeEach(() => chooseLocaleForPage("en"));
afterEach(() => cleanup());

const mount = (load: () => Promise<any>, inShell = true) =>
  render(
    <I18nProvider>
      <ProjectRoomsPage load={load} inShell={inShell} />
    </I18nProvider>,
  );

describe("a page's failed load", () => {
  it.each([
    [Object.assign(new Error("Unauthorized"), { status: 401 }), { kind: "auth" }],
    [new TypeError("Failed to fetch"), { kind: "offline", message: null }],
    [Object.assign(new Error("Room store is down"), { status: 503 }), { kind: "offline", message: "Room store is down" }],
    ["odd", { kind: "offline", message: null }],
  ])("%s", (error, expected) => {
    expect(failedLoad(error)).toEqual(expected);
  });
});

describe("the project room list", () => {
  it("links each room to its work page and to the creation form", async () => {
    const view = mount(async () => [{ id: "r 1", name: "Harbour", status: "ACTIVE" }]);
    expect((await view.findByRole("link", { name: /Harbour/ })).getAttribute("href")).toBe("/app/project-room-work?roomId=r%201");
    expect(view.getByRole("link", { name: "New project room" }).getAttribute("href")).toBe("/app/project-rooms/new");
  });

  it("asks a signed-out user to sign in, and offers a retry when offline", async () => {
    const signedOut = mount(async () => Promise.reject(Object.assign(new Error("no"), { status: 401 })));
    expect((await signedOut.findByRole("link", { name: "Log in" })).getAttribute("href")).toBe("/login");
    cleanup();
    const load = vi.fn(async () => Promise.reject(new TypeError("Failed to fetch")));
    const offline = mount(load);
    expect((await offline.findByRole("alert")).textContent).toContain("The project rooms couldn't be loaded.");
    load.mockResolvedValueOnce([]);
    fireEvent.click(offline.getByRole("button", { name: "Try again" }));
    expect(await offline.findByText("No project rooms yet. Create your first one.")).toBeTruthy();
  });

  it("keeps its list when a quiet reload after another page's change fails", async () => {
    const load = vi.fn(async () => [{ id: "r1", name: "Harbour", status: "ACTIVE" }]);
    const view = mount(load);
    await view.findByRole("link", { name: /Harbour/ });
    load.mockRejectedValueOnce(new Error("down"));
    act(() => notifyDataChanged("project-room", { source: "app-shell" }));
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(2));
    // Once the failed answer is in and the page has rendered again, the list is still there.
    await act(async () => {
      await load.mock.results[1].value.catch(() => {});
    });
    expect(view.queryByRole("alert")).toBeNull();
    expect(view.getByRole("link", { name: /Harbour/ })).toBeTruthy();
  });
});
