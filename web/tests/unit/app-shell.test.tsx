import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { AppShell } from "@/app-layout/AppShell";
import type { FrameServices } from "@/app-layout/frame-services";
import { I18nProvider } from "@/i18n/i18n-provider";
import { setLocale } from "@/i18n/messages";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { chooseLocaleForPage } from "@/i18n/i18n-provider";
import { fakeFrameServices, refused } from "./frame-fixture";

beforeEach(() => {
  window.localStorage.clear();
  chooseLocaleForPage("en");
});
afterEach(() => {
  cleanup();
  setLocale("ko");
});

function mount(services: FrameServices) {
  return render(
    <I18nProvider>
      <AppShell services={services}>
        <h1>Page</h1>
      </AppShell>
    </I18nProvider>,
  );
}

const unread = (count: number, sourceType = "AGENT") =>
  Array.from({ length: count }, (_, index) => ({ id: `n${index}`, status: "UNREAD", sourceType, title: `Note ${index}` }));

describe("the bell", () => {
  it.each([
    [11, 2, "13"],
    [120, 0, "99"],
  ])("%i unread and %i invitations show %s", async (count, invitations, shown) => {
    const { services } = fakeFrameServices({
      listUnreadNotifications: vi.fn(async () => unread(count)),
      listPendingInvitations: vi.fn(async () => Array.from({ length: invitations }, (_, index) => ({ id: `i${index}` }))),
    });
    const view = mount(services);
    await waitFor(() => expect(view.container.querySelector(".app-bell-count")?.textContent).toBe(shown));
    expect(view.getByRole("button", { name: `Notifications, ${shown} new` })).toBeTruthy();
  });

  it("plays the sound when a refresh raises the count, not on the first count nor on marking read", async () => {
    // Inside the shell the badge follows every count, which shows when the count was taken.
    let items = unread(1);
    const { services } = fakeFrameServices({ inShell: true, listUnreadNotifications: vi.fn(async () => items) });
    const view = mount(services);
    await waitFor(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(1));
    expect(services.playNotificationSound).not.toHaveBeenCalled();

    items = unread(2);
    act(() => notifyDataChanged("notification", { source: "realtime" }));
    await waitFor(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(2));
    expect(services.playNotificationSound).toHaveBeenCalledTimes(1);

    fireEvent.click(view.getByRole("button", { name: "Notifications, 2 new" }));
    fireEvent.click(view.getAllByRole("button", { name: "Mark read" })[0]);
    await waitFor(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(1));
    expect(services.markNotificationRead).toHaveBeenCalledWith("n0");
    expect(services.playNotificationSound).toHaveBeenCalledTimes(1);
  });

  it("sets the shell's badge to the unread count inside the shell", async () => {
    const { services } = fakeFrameServices({ inShell: true, listUnreadNotifications: vi.fn(async () => unread(3)) });
    const view = mount(services);
    await waitFor(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(3));
    expect(services.startAuthenticatedSurfaces).toHaveBeenCalledTimes(1);
    expect(document.documentElement.getAttribute("data-teroa-surface")).toBe("hybrid-app");
    view.unmount();
    await waitFor(() => expect(document.documentElement.getAttribute("data-teroa-surface")).toBeNull());
  });

  it("closes its panel on Escape and gives focus back to the bell", async () => {
    const { services } = fakeFrameServices();
    const view = mount(services);
    const bell = await view.findByRole("button", { name: "Notifications, 0 new" });
    fireEvent.click(bell);
    expect(view.getByRole("region", { name: "Notifications" })).toBeTruthy();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(view.queryByRole("region", { name: "Notifications" })).toBeNull();
    expect(document.activeElement).toBe(bell);
  });
});

describe("opening an item", () => {
  it.each([
    [true, null],
    [false, "/app/chat?mode=direct"],
  ])("inside the shell a chat item opens the chat widget (opened: %s) and moves only when that fails", async (opened, moved) => {
    const { services } = fakeFrameServices({
      inShell: true,
      listUnreadNotifications: vi.fn(async () => [{ id: "n1", status: "UNREAD", sourceType: "CHAT_INVITE", sourceId: "chat-9", title: "Join us" }]),
      openChatWidget: vi.fn(async () => opened),
    });
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Notifications, 1 new" }));
    fireEvent.click(view.getByRole("button", { name: "Join us" }));
    await waitFor(() => expect(services.openChatWidget).toHaveBeenCalledWith("chat-9", undefined));
    expect(services.markNotificationRead).toHaveBeenCalledWith("n1");
    if (moved) await waitFor(() => expect(services.navigate).toHaveBeenCalledWith(moved));
    else expect(services.navigate).not.toHaveBeenCalled();
  });
});

describe("the room switcher", () => {
  it.each([
    ["http://localhost/app/chat?mode=direct", null],
    ["http://localhost/app/calendar?roomId=room-a", "/app/calendar?roomId=room-b"],
    ["http://localhost/app/chat", "/app/chat?mode=room&roomId=room-b"],
  ])("choosing Beta on %s moves to %s", async (address, expected) => {
    const { services, state } = fakeFrameServices({}, address);
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: /Choose a project room|Alpha/ }));
    fireEvent.click(await view.findByRole("button", { name: /Beta/ }));
    expect(services.setActiveRoom).toHaveBeenLastCalledWith("room-b", "Beta");
    if (expected === null) expect(services.navigate).not.toHaveBeenCalled();
    else expect(services.navigate).toHaveBeenCalledWith(expected);
    expect(state.active.roomId).toBe("room-b");
    await waitFor(() => expect(view.container.querySelector(".app-room-name")?.textContent).toBe("Beta"));
  });

  it("creates a room with its documents and goes to its work page; a failure keeps the form", async () => {
    const { services } = fakeFrameServices({ createProjectRoom: vi.fn(async () => Promise.reject(new Error("down"))) });
    const view = mount(services);
    act(() => void window.dispatchEvent(new Event("teroa:open-project-room-create")));
    const name = await view.findByRole("textbox", { name: "Room name" });
    fireEvent.click(view.getByRole("button", { name: "Create" }));
    expect(await view.findByRole("alert")).toBeTruthy();
    expect(services.createProjectRoom).not.toHaveBeenCalled();

    fireEvent.input(name, { target: { value: "Harbour site" } });
    fireEvent.click(view.getByRole("button", { name: "Create" }));
    await waitFor(() => expect(view.getByRole("alert").textContent).toContain("couldn't be created"));
    expect((view.getByRole("textbox", { name: "Room name" }) as HTMLInputElement).value).toBe("Harbour site");

    services.createProjectRoom = vi.fn(async (room) => ({ id: "room-new", name: room.name, status: "ACTIVE" }));
    const announced = vi.fn();
    window.addEventListener("teroa:data-changed", announced);
    fireEvent.click(view.getByRole("button", { name: "Create" }));
    await waitFor(() => expect(services.navigate).toHaveBeenCalledWith("/app/project-rooms/room-new/work"));
    expect(services.createProjectRoom).toHaveBeenCalledWith({ clientName: null, name: "Harbour site", paymentStatus: "NOT_RECORDED" });
    expect(announced.mock.calls.map(([event]) => (event as CustomEvent).detail)).toContainEqual({ domain: "project-room", source: "app-shell" });
    window.removeEventListener("teroa:data-changed", announced);
  });
});

describe("signing out", () => {
  it("signs out at the service, clears the session, stops the widgets and goes to sign-in", async () => {
    const { services } = fakeFrameServices({ inShell: true, logout: vi.fn(async () => Promise.reject(new Error("offline"))) });
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Profile menu" }));
    fireEvent.click(view.getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(services.navigate).toHaveBeenCalledWith("/login"));
    expect(services.clearStoredSession).toHaveBeenCalled();
    expect(services.stopAuthenticatedSurfaces).toHaveBeenCalled();
  });

  it("inside the shell, a session removed in another window sends this one to sign-in", async () => {
    let session: { user: { name: string } } | null = { user: { name: "Stored User" } };
    const { services } = fakeFrameServices({ inShell: true, readStoredSession: vi.fn(() => session) });
    const view = mount(services);
    await view.findByRole("button", { name: "Profile menu" });
    expect(services.navigate).not.toHaveBeenCalledWith("/login");
    session = null;
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "teroa-auth-session", oldValue: "{}", newValue: null }));
    });
    await waitFor(() => expect(services.navigate).toHaveBeenCalledWith("/login"));
  });

  it("inside the shell, a refused token goes to sign-in, in full when the page didn't move", async () => {
    vi.useFakeTimers();
    try {
      const { services } = fakeFrameServices({
        inShell: true,
        getMe: vi.fn(async () => Promise.reject(refused())),
        navigate: vi.fn(),
      });
      const view = mount(services);
      await vi.advanceTimersByTimeAsync(300);
      expect(view.getByRole("status").textContent).toBe("Loading");
      expect(services.navigate).toHaveBeenCalledWith("/login");
      expect(services.loadInFull).toHaveBeenCalledWith("/login");
      expect(services.stopAuthenticatedSurfaces).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("losing the session while shown", () => {
  it.each([
    ["the mirror has none", null, 1, true],
    ["the mirror restores one", { user: { name: "Back" } }, 0, false],
  ])("inside the shell, when %s", async (_, mirrored, stops, toLogin) => {
    const { services } = fakeFrameServices({ inShell: true, restoreSessionFromMirror: vi.fn(async () => mirrored) });
    const view = mount(services);
    await view.findByRole("link", { name: "Calendar" });
    services.listProjectRooms = vi.fn(async () => Promise.reject(refused()));
    act(() => notifyDataChanged("project-room", { source: "room-page" }));
    await waitFor(() => expect(services.restoreSessionFromMirror).toHaveBeenCalled());
    if (toLogin) await waitFor(() => expect(services.navigate).toHaveBeenCalledWith("/login"));
    else await waitFor(() => expect(services.getMe).toHaveBeenCalledTimes(2));
    expect(services.stopAuthenticatedSurfaces).toHaveBeenCalledTimes(stops);
  });
});

describe("the profile menu", () => {
  it("switches the language of the frame", async () => {
    const { services } = fakeFrameServices();
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Profile menu" }));
    fireEvent.click(view.getByRole("radio", { name: "한국어" }));
    expect(await view.findByRole("link", { name: "캘린더" })).toBeTruthy();
    expect(window.localStorage.getItem("teroa-locale")).toBe("ko");
  });

  it("shows the user's initials and replaces the user on a profile change", async () => {
    const { services } = fakeFrameServices();
    const view = mount(services);
    await waitFor(() => expect(view.container.querySelector(".app-avatar")?.textContent).toBe("KI"));
    act(() => void window.dispatchEvent(new CustomEvent("teroa:user-updated", { detail: { user: { name: "Lee Jun" } } })));
    await waitFor(() => expect(view.container.querySelector(".app-avatar")?.textContent).toBe("LE"));
  });
});
