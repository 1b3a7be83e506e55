import { describe, expect, it, vi } from "vitest";
import { act, fireEvent, render } from "@testing-library/preact";
import { AppShell } from "@/app-layout/AppShell";
import { defaultFrameServices } from "@/app-layout/default-frame-services";
import type { FrameServices } from "@/app-layout/frame-services";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { setLocale } from "@/i18n/messages";
import { clearActiveProjectRoomId, getActiveProjectRoomId, getActiveProjectRoomLabel, setActiveProjectRoomId } from "@/startup/active-project-room";
import { fakeFrameServices } from "../frame-fixture";
import { installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";

let shell: FakeShell | undefined;
fakeShellPerTest({
  before: () => {
    chooseLocaleForPage("en");
    clearActiveProjectRoomId();
  },
  after: () => {
    shell = undefined;
    vi.useRealTimers();
    setLocale("ko");
  },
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

// The frame's room functions as the page runs them: the page's one active project room.
function sharedRoomServices(overrides: Partial<FrameServices> = {}, address?: string) {
  const real = defaultFrameServices();
  return fakeFrameServices({
    getActiveRoom: real.getActiveRoom,
    setActiveRoom: real.setActiveRoom,
    seedActiveRoom: real.seedActiveRoom,
    restoreActiveRoom: real.restoreActiveRoom,
    ...overrides,
  }, address);
}

const roomName = (view: ReturnType<typeof mount>) => view.container.querySelector(".app-room-name")?.textContent;

describe("the frame's active project room", () => {
  it("is the pages' room: a room a page sets is the frame's, and a room the frame sets is the pages'", async () => {
    const { services } = sharedRoomServices();
    const view = mount(services);
    await view.findByRole("link", { name: "Calendar" });

    act(() => setActiveProjectRoomId("room-a", "Alpha"));
    await waitUntil(() => expect(roomName(view)).toBe("Alpha"));
    expect(services.getActiveRoom()).toEqual({ roomId: "room-a", roomLabel: "Alpha" });

    fireEvent.click(view.getByRole("button", { name: /Alpha/ }));
    fireEvent.click(await view.findByRole("button", { name: /Beta/ }));
    expect([getActiveProjectRoomId(), getActiveProjectRoomLabel()]).toEqual(["room-b", "Beta"]);
    await waitUntil(() => expect(roomName(view)).toBe("Beta"));
  });

  it("inside the shell starts from the room the shell remembers, and seeds it rather than the first room", async () => {
    shell = installFakeShell({ replies: { read_active_project_room: { roomId: "room-b", roomLabel: "Beta", savedAt: "2026-12-16T00:00:00Z" } } });
    const { services } = sharedRoomServices({ inShell: true });
    const view = mount(services);
    await waitUntil(() => expect(roomName(view)).toBe("Beta"));
    const stored = () => shell!.calls.filter((call) => call.name === "store_active_project_room").map((call) => (call.args as { input: { roomId: string } }).input.roomId);
    await waitUntil(() => expect(stored()).toContain("room-b"));
    expect(getActiveProjectRoomId()).toBe("room-b");
    expect(stored()).not.toContain("room-a");
  });

  it("keeps a room named by the address over the one the shell remembers", async () => {
    shell = installFakeShell({ replies: { read_active_project_room: { roomId: "room-b", roomLabel: "Beta" } } });
    const { services } = sharedRoomServices({}, "http://localhost/app/project-room-work?roomId=room-a");
    const view = mount(services);
    await waitUntil(() => expect(services.listUnreadNotifications).toHaveBeenCalled());
    await waitUntil(() => expect(roomName(view)).toBe("Alpha"));
    expect(getActiveProjectRoomId()).toBe("room-a");
  });
});

describe("the notification sound", () => {
  const pushed = (id: string, sourceType = "AGENT") => ({ id, status: "UNREAD", sourceType, title: `Analysis ${id} is ready` });

  function pushable(overrides: Partial<FrameServices> = {}) {
    let push: (payload: unknown) => void = () => {};
    const subscribeNotifications = vi.fn((handler: (payload: unknown) => void) => {
      push = handler;
      return () => {};
    });
    const { services } = fakeFrameServices({ inShell: true, subscribeNotifications, ...overrides });
    return { services, subscribeNotifications, push: (payload: unknown) => act(() => push(payload)) };
  }

  it("rings once for a pushed unread notification, though it also raises the bell", async () => {
    // The clock stands still, so the two rings fall inside one gap whatever the machine's load.
    vi.useFakeTimers({ toFake: ["Date"] });
    const { services, subscribeNotifications, push } = pushable();
    mount(services);
    await waitUntil(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(0));
    await waitUntil(() => expect(subscribeNotifications).toHaveBeenCalled());

    push(pushed("n1"));
    // The badge follows the count in the same step that decides the bell's ring.
    await waitUntil(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(1));
    expect(services.playNotificationSound).toHaveBeenCalledTimes(1);

    vi.setSystemTime(Date.now() + 800);
    push(pushed("n2"));
    await waitUntil(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(2));
    expect(services.playNotificationSound).toHaveBeenCalledTimes(2);
  });

  it("rings for a rise the frame reads itself, once the last ring is a gap behind", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    let unread = [pushed("n1")];
    const { services, push } = pushable({ listUnreadNotifications: vi.fn(async () => unread) });
    mount(services);
    await waitUntil(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(1));
    expect(services.playNotificationSound).not.toHaveBeenCalled();

    // A pushed message is no inbox item: it rings, the bell stays.
    push({ id: "m1", status: "UNREAD", sourceType: "MESSAGE", sourceId: "chat-1", title: "Hello" });
    expect(services.playNotificationSound).toHaveBeenCalledTimes(1);

    vi.setSystemTime(Date.now() + 800);
    unread = [pushed("n1"), pushed("n2")];
    act(() => void window.dispatchEvent(new CustomEvent("teroa:data-changed", { detail: { domain: "notification", source: "realtime" } })));
    await waitUntil(() => expect(services.setBadgeCount).toHaveBeenLastCalledWith(2));
    expect(services.playNotificationSound).toHaveBeenCalledTimes(2);
  });
});
