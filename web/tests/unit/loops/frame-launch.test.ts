import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startFrame, type FrameOutput } from "@/app-layout/frame-start";
import { fakeFrameServices } from "../frame-fixture";

const { launch } = vi.hoisted(() => ({ launch: vi.fn() }));
vi.mock("@/launch/authenticated-surfaces", () => ({ launchTauriAuthenticatedSurfaces: launch }));

const out = (): FrameOutput => ({ setFrame: vi.fn(), showRoom: vi.fn(), setNotifications: vi.fn(), setInvitations: vi.fn(), signedOut: vi.fn() });

beforeEach(() => {
  vi.useFakeTimers();
  launch.mockReset().mockResolvedValue(undefined);
});
afterEach(() => vi.useRealTimers());

describe("the frame launches the widget", () => {
  it("inside the shell once it is ready with a user, under the cooldown and without asking for the user again", async () => {
    const { services } = fakeFrameServices({ inShell: true });
    await Promise.all([startFrame(services, () => true, out()), vi.runAllTimersAsync()]);
    expect(launch).toHaveBeenCalledTimes(1);
    expect(launch).toHaveBeenCalledWith({ retryPolicy: "cooldown", sessionAlreadyValidated: true });
  });

  it("never in a browser, and not when signed out", async () => {
    const browser = fakeFrameServices({ inShell: false });
    await Promise.all([startFrame(browser.services, () => true, out()), vi.runAllTimersAsync()]);
    const signedOut = fakeFrameServices({ inShell: true, readStoredSession: () => null, restoreRetries: { count: 0, intervalMs: 1 } });
    await Promise.all([startFrame(signedOut.services, () => true, out()), vi.runAllTimersAsync()]);
    expect(launch).not.toHaveBeenCalled();
  });

  it("a failed launch is only a console warning", async () => {
    launch.mockRejectedValue(new Error("Some Tauri widgets failed to open after login"));
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { services } = fakeFrameServices({ inShell: true });
    const frame = out();
    await Promise.all([startFrame(services, () => true, frame), vi.runAllTimersAsync()]);
    expect(warn).toHaveBeenCalledWith("Failed to launch Tauri authenticated surfaces after shell ready.", expect.any(Error));
    warn.mockRestore();
    expect(frame.signedOut).not.toHaveBeenCalled();
  });
});
