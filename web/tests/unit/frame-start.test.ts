import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refreshFrame, startFrame, type FrameOutput, type FrameState } from "@/app-layout/frame-start";
import { broken, deferred, fakeFrameServices, refused, sampleRooms, sampleUser } from "./frame-fixture";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function recorder() {
  const frames: FrameState[] = [];
  const shown: (string | null)[] = [];
  const out: FrameOutput & { signedOut: ReturnType<typeof vi.fn> } = {
    setFrame: (state) => frames.push(state),
    showRoom: (room) => shown.push(room?.id ?? null),
    setNotifications: vi.fn(),
    setInvitations: vi.fn(),
    signedOut: vi.fn(),
  };
  return { frames, shown, out, last: () => frames[frames.length - 1] };
}

async function settle() {
  await vi.runAllTimersAsync();
}

describe("the frame's start", () => {
  it("without a session is signed out in a browser and loading inside the shell", async () => {
    for (const inShell of [false, true]) {
      const { services } = fakeFrameServices({ inShell, readStoredSession: () => null, restoreRetries: { count: 6, intervalMs: 250 } });
      const run = recorder();
      await Promise.all([startFrame(services, () => true, run.out), settle()]);
      expect(run.last()).toEqual({ kind: inShell ? "loading" : "auth" });
      expect(run.out.signedOut).toHaveBeenCalledTimes(1);
      // Inside the shell the mirror is tried once and then six more times.
      expect(services.restoreSessionFromMirror).toHaveBeenCalledTimes(inShell ? 7 : 1);
    }
  });

  it("adopts a session the shell's mirror restores on a later try", async () => {
    let tries = 0;
    const { services } = fakeFrameServices({
      inShell: true,
      readStoredSession: () => null,
      restoreRetries: { count: 6, intervalMs: 250 },
      restoreSessionFromMirror: vi.fn(async () => (++tries === 3 ? { user: sampleUser } : null)),
    });
    const run = recorder();
    await Promise.all([startFrame(services, () => true, run.out), settle()]);
    expect(tries).toBe(3);
    expect(run.last()).toMatchObject({ kind: "ready", user: sampleUser });
  });

  it("treats a refused token as signed out, clearing the stored session in a browser", async () => {
    const { services } = fakeFrameServices({ getMe: vi.fn(async () => Promise.reject(refused())) });
    const run = recorder();
    await Promise.all([startFrame(services, () => true, run.out), settle()]);
    expect(run.last()).toEqual({ kind: "auth" });
    expect(services.clearStoredSession).toHaveBeenCalled();
    expect(services.listProjectRooms).not.toHaveBeenCalled();
  });

  it("goes offline when the user can't be read, and offline with the user when the rooms can't", async () => {
    const noUser = fakeFrameServices({ getMe: vi.fn(async () => Promise.reject(broken())) });
    const first = recorder();
    await Promise.all([startFrame(noUser.services, () => true, first.out), settle()]);
    expect(first.last()).toEqual({ kind: "offline" });

    const noRooms = fakeFrameServices({ listProjectRooms: vi.fn(async () => Promise.reject(broken())) });
    const second = recorder();
    await Promise.all([startFrame(noRooms.services, () => true, second.out), settle()]);
    expect(second.last()).toEqual({ kind: "offline", user: sampleUser });
    expect(noRooms.services.listUnreadNotifications).not.toHaveBeenCalled();
  });

  it("shows the widget context's room, else the restored room, sent once: by its restore, not again by the frame", async () => {
    const chosen = fakeFrameServices({ getWidgetContext: vi.fn(async () => ({ selectedRoomId: "room-b" })) });
    const first = recorder();
    await Promise.all([startFrame(chosen.services, () => true, first.out), settle()]);
    expect(first.last()).toEqual({ kind: "ready", user: sampleUser, rooms: sampleRooms });
    expect(chosen.services.setActiveRoom).toHaveBeenCalledWith("room-b", "Beta");
    expect(chosen.services.seedActiveRoom).not.toHaveBeenCalled();
    expect(chosen.services.writeRoomListCache).toHaveBeenCalledWith(sampleRooms);

    const restored = fakeFrameServices();
    restored.state.active = { roomId: "room-b", roomLabel: "old" };
    const second = recorder();
    await Promise.all([startFrame(restored.services, () => true, second.out), settle()]);
    // The restore made it the active room and sent it to the service's widget context: the frame
    // gives it the listed name and sends it no second time.
    expect(restored.services.seedActiveRoom).not.toHaveBeenCalled();
    expect(restored.services.setActiveRoom.mock.calls).toEqual([["room-b", "Beta"]]);
    expect(second.shown).toEqual(["room-b"]);
  });

  it("seeds the first room only inside the shell", async () => {
    for (const inShell of [false, true]) {
      const { services } = fakeFrameServices({ inShell });
      const run = recorder();
      await Promise.all([startFrame(services, () => true, run.out), settle()]);
      expect(services.seedActiveRoom).toHaveBeenCalledTimes(inShell ? 1 : 0);
      expect(run.shown).toEqual(inShell ? ["room-a"] : []);
    }
  });

  it("shows the stored user while the service is late, and the service's user when it answers", async () => {
    const me = deferred<typeof sampleUser>();
    const { services } = fakeFrameServices({ inShell: true, startTimeoutMs: 1000, getMe: vi.fn(() => me.promise) });
    const run = recorder();
    const started = startFrame(services, () => true, run.out);
    await vi.advanceTimersByTimeAsync(1000);
    await started;
    expect(run.frames.some((frame) => frame.kind === "ready" && frame.user.name === "Stored User")).toBe(true);
    me.resolve({ ...sampleUser, name: "From the service" });
    await settle();
    expect(run.last()).toMatchObject({ kind: "ready", user: { name: "From the service" } });
  });

  it("counts a late refusal as signed out", async () => {
    const me = deferred<typeof sampleUser>();
    const { services } = fakeFrameServices({ inShell: true, startTimeoutMs: 1000, getMe: vi.fn(() => me.promise) });
    const run = recorder();
    await Promise.all([startFrame(services, () => true, run.out), vi.advanceTimersByTimeAsync(1000)]);
    me.reject(refused());
    await settle();
    expect(run.out.signedOut).toHaveBeenCalled();
    expect(run.last()).toEqual({ kind: "loading" });
  });

  it("loads the inbox after the delay, and nothing once a newer run started", async () => {
    const { services } = fakeFrameServices({ inboxDelayMs: 700 });
    let current = true;
    const run = recorder();
    const started = startFrame(services, () => current, run.out);
    await vi.advanceTimersByTimeAsync(699);
    expect(services.listUnreadNotifications).not.toHaveBeenCalled();
    current = false;
    await vi.advanceTimersByTimeAsync(1);
    await started;
    expect(services.listUnreadNotifications).not.toHaveBeenCalled();
    expect(services.listChatRooms).not.toHaveBeenCalled();
  });

  it("hands the inbox, the invitations and the chat rooms on", async () => {
    const notifications = [{ id: "n1", status: "UNREAD" }];
    const invitations = [{ id: "i1", roomId: "room-b" }];
    const chats = [{ id: "c1" }];
    const { services } = fakeFrameServices({
      listUnreadNotifications: vi.fn(async () => notifications),
      listPendingInvitations: vi.fn(async () => invitations),
      listChatRooms: vi.fn(async () => chats),
    });
    const run = recorder();
    await Promise.all([startFrame(services, () => true, run.out), settle()]);
    expect(run.out.setNotifications).toHaveBeenCalledWith(notifications);
    expect(run.out.setInvitations).toHaveBeenCalledWith(invitations);
    expect(services.writeChatRoomCache).toHaveBeenCalledWith(chats);
  });

  it("shares its reads with the page only as the frame's first start; a restart and a refresh ask as usual", async () => {
    const shared = ["getMe", "listProjectRooms", "listUnreadNotifications", "listChatRooms"] as const;
    const first = fakeFrameServices();
    await Promise.all([startFrame(first.services, () => true, recorder().out, true), settle()]);
    for (const name of shared) expect(first.services[name].mock.calls, name).toEqual([[true]]);
    await refreshFrame(first.services, () => true, recorder().out, sampleUser);
    expect(first.services.listProjectRooms.mock.calls).toEqual([[true], []]);
    expect(first.services.listUnreadNotifications.mock.calls).toEqual([[true], []]);

    const restart = fakeFrameServices();
    await Promise.all([startFrame(restart.services, () => true, recorder().out), settle()]);
    for (const name of shared) expect(restart.services[name].mock.calls, name).toEqual([[false]]);
  });
});
