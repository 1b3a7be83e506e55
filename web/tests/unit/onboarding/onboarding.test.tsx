import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { DesktopOnboardingOverlayPage } from "@/onboarding/DesktopOnboardingOverlayPage";
import { decideFirstRun, afterTour } from "@/onboarding/first-run";
import { FirstRunController } from "@/onboarding/FirstRunController";
import {
  completeOnboarding,
  completeTutorial,
  completeWidgetTutorial,
  hasCompletedOnboarding,
  readDesktopWidgetStartupPreference,
  readStoredOnboarding,
  saveDesktopWidgetStartupPreference,
} from "@/onboarding/store";

const KEY = "teroa.onboarding.v1";
const store = (record: unknown) => window.localStorage.setItem(KEY, JSON.stringify(record));

let shell: FakeShell | null = null;
fakeShellPerTest({
  framework: true,
  after: () => {
    shell = null;
    vi.useRealTimers();
  },
});

describe("the onboarding store", () => {
  it.each([
    ["no user", { completedAt: "2026-12-01T00:00:00Z", userId: "" }],
    ["no completion", { userId: "u1", completedAt: "" }],
    ["not an object", 42],
  ])("a record with %s counts as none", (_name, record) => {
    store(record);
    expect(readStoredOnboarding()).toBeNull();
    expect(hasCompletedOnboarding("u1")).toBe(false);
  });

  it("reads unknown roles and modes as null and a startup without a time as now", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-12-16T09:00:00Z"));
    store({ userId: "u1", completedAt: "2026-12-01T00:00:00Z", role: "astronaut", desktopWidgetStartup: { mode: "board" } });
    expect(readStoredOnboarding()).toMatchObject({ role: null, desktopWidgetStartup: { mode: "board", updatedAt: "2026-12-16T09:00:00.000Z" } });
    store({ userId: "u1", completedAt: "2026-12-01T00:00:00Z", role: "pm", desktopWidgetStartup: { mode: "tiles", updatedAt: "x" } });
    expect(readStoredOnboarding()).toMatchObject({ role: "pm", desktopWidgetStartup: null });
    expect(readDesktopWidgetStartupPreference("u1")).toEqual({ mode: "bar", updatedAt: "2026-12-16T09:00:00.000Z" });
  });

  it("keeps a user's own marks and drops another user's", () => {
    saveDesktopWidgetStartupPreference("u1", "cascade");
    completeTutorial("u1");
    completeWidgetTutorial("u1");
    completeOnboarding("u1", "designer");
    expect(readStoredOnboarding()).toMatchObject({ userId: "u1", role: "designer", desktopWidgetStartup: { mode: "cascade" } });
    expect(readStoredOnboarding()?.tutorialCompletedAt).toBeTruthy();
    expect(readStoredOnboarding()?.widgetTutorialCompletedAt).toBeTruthy();
    completeOnboarding("u2", "writer");
    expect(readStoredOnboarding()).toMatchObject({ userId: "u2", role: "writer", desktopWidgetStartup: null, tutorialCompletedAt: null, widgetTutorialCompletedAt: null });
    expect(readDesktopWidgetStartupPreference("u2").mode).toBe("bar");
  });

  it("ignores storage that refuses to be written", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    expect(() => completeOnboarding("u1", null)).not.toThrow();
    setItem.mockRestore();
  });
});

describe("the first-run controller", () => {
  it("shows the role onboarding, then the tour, then the widget tutorial, each once", () => {
    expect(decideFirstRun("u1")).toBe("role-onboarding");
    completeOnboarding("u1", "developer");
    expect(decideFirstRun("u1")).toBe("tour");
    expect(decideFirstRun("u1")).toBe("widget-tutorial");
    expect(decideFirstRun("u1")).toBeNull();
    completeOnboarding("u2", null);
    completeTutorial("u2");
    expect(afterTour("u2")).toBe("widget-tutorial");
    expect(afterTour("u2")).toBeNull();
  });

  it("opens the shell's overlay for the widget tutorial, and again on the replay event", async () => {
    shell = installFakeShell({ label: "main" });
    completeOnboarding("u1", null);
    completeTutorial("u1");
    const openOverlay = vi.fn(async () => null);
    render(<FirstRunController userId="u1" openOverlay={openOverlay} />);
    await waitUntil(() => expect(openOverlay).toHaveBeenCalledTimes(1));
    window.dispatchEvent(new Event("teroa:open-widget-tutorial"));
    await waitUntil(() => expect(openOverlay).toHaveBeenCalledTimes(2));
    expect(readStoredOnboarding()?.widgetTutorialCompletedAt).toBeTruthy();
  });

  it("shows the in-page tutorial outside the shell: arrows move, Escape closes", async () => {
    completeOnboarding("u1", null);
    completeTutorial("u1");
    render(<FirstRunController userId="u1" />);
    const dialog = await waitUntil(() => screen.getByRole("dialog"));
    expect(dialog.querySelector("h2")?.textContent).toBe("데스크톱 위젯을 소개할게요");
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await waitUntil(() => expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("버블"));
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    await waitUntil(() => expect(screen.getByRole("dialog").querySelector("h2")?.textContent).toBe("데스크톱 위젯을 소개할게요"));
    fireEvent.keyDown(window, { key: "Escape" });
    await waitUntil(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});

function openOverlay(replies: Record<string, unknown> = {}) {
  shell = installFakeShell({ label: "onboarding-overlay", replies: { read_active_project_room: { roomId: "room-3", roomLabel: "Alpha" }, ...replies } });
  completeOnboarding("u1", "pm");
  render(<DesktopOnboardingOverlayPage />);
  return shell;
}

const shellCalls = (fake: FakeShell) =>
  fake.calls
    .filter((call) => !call.name.startsWith("plugin:"))
    .map((call) => [call.name, call.args?.input ?? null] as const);

const next = () => fireEvent.click(screen.getByRole("button", { name: /다음|시작하기/ }));

describe("the onboarding overlay", () => {
  it("skip on the first step keeps the bar, opens no bubble windows and closes the overlay last", async () => {
    const fake = openOverlay();
    expect(screen.getByText("7단계 중 1단계")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "건너뛰기" }));
    await waitUntil(() => expect(shellCalls(fake).at(-1)?.[0]).toBe("close_onboarding_overlay"));
    expect(shellCalls(fake)).toEqual([
      ["read_active_project_room", null],
      ["seed_widget_bar_items", { selectedRoomId: "room-3" }],
      ["close_onboarding_overlay", null],
    ]);
    expect(readStoredOnboarding()).toMatchObject({ desktopWidgetStartup: { mode: "bar" } });
    expect(readStoredOnboarding()?.widgetTutorialCompletedAt).toBeTruthy();
  });

  it("opens its demonstration windows, closes the ones it opened, and finishing with the board opens and arranges four bubbles", async () => {
    const fake = openOverlay({
      get_widget_window_state: (args: { input: { windowId: string } }) => ({ windowId: args.input.windowId, windowVisible: args.input.windowId === "timer" }),
    });
    next();
    await waitUntil(() => expect(shellCalls(fake).some(([name]) => name === "open_widget_windows")).toBe(true));
    expect(shellCalls(fake)).toEqual([
      ["get_widget_window_state", { bubbleType: "menu", windowId: "menu" }],
      ["read_active_project_room", null],
      ["open_widget_windows", { windows: [{ bubbleType: "menu", windowId: "menu", mode: "DEFAULT", selectedRoomId: "room-3" }] }],
    ]);
    // Back and forth does not open it twice; the timer is already on screen and stays the user's.
    fireEvent.click(screen.getByRole("button", { name: "이전" }));
    for (let step = 1; step < 5; step += 1) next();
    await waitUntil(() => expect(shellCalls(fake).filter(([name]) => name === "get_widget_window_state")).toHaveLength(2));
    next();
    expect(screen.getByText("작업 환경을 골라 주세요")).toBeTruthy();
    const group = screen.getByRole("radiogroup", { name: "시작 화면 배치" });
    expect(group.querySelector('[aria-checked="true"]')?.getAttribute("data-mode")).toBe("bar");
    fireEvent.click(screen.getByRole("radio", { name: /위젯 보드/ }));
    expect(group.querySelector('[aria-checked="true"]')?.getAttribute("data-mode")).toBe("board");
    next();
    expect(screen.getByText("준비가 끝났어요!")).toBeTruthy();
    const before = shellCalls(fake).length;
    fireEvent.click(screen.getByRole("button", { name: "시작하기" }));
    await waitUntil(() => expect(shellCalls(fake).at(-1)?.[0]).toBe("close_onboarding_overlay"));
    const room = "room-3";
    expect(shellCalls(fake).slice(before)).toEqual([
      ["close_widget_window", { bubbleType: "menu", windowId: "menu" }],
      ["read_active_project_room", null],
      ["seed_widget_bar_items", { selectedRoomId: room }],
      [
        "open_widget_windows",
        {
          windows: ["todo", "agent", "schedule", "timer"].map((bubbleType) => ({ bubbleType, windowId: bubbleType, mode: "DEFAULT", selectedRoomId: room })),
        },
      ],
      ["arrange_widget_windows", { layout: "board" }],
      ["close_onboarding_overlay", null],
    ]);
    expect(readDesktopWidgetStartupPreference("u1").mode).toBe("board");
  });

  it("Escape finishes with the chosen layout, and failures of the shell do not stop the end", async () => {
    const fake = openOverlay({});
    fake.fail("seed_widget_bar_items", "no store");
    fake.fail("open_widget_windows", "no display");
    for (let step = 0; step < 5; step += 1) next();
    fireEvent.click(screen.getByRole("radio", { name: /카드 덱/ }));
    fireEvent.keyDown(window, { key: "Escape" });
    await waitUntil(() => expect(shellCalls(fake).at(-1)?.[0]).toBe("close_onboarding_overlay"));
    expect(shellCalls(fake).find(([name]) => name === "arrange_widget_windows")?.[1]).toEqual({ layout: "cascade" });
    const opened = shellCalls(fake).filter(([name]) => name === "open_widget_windows").at(-1)?.[1] as { windows: { bubbleType: string }[] };
    expect(opened.windows.map((window) => window.bubbleType)).toEqual(["todo", "agent", "timer"]);
    expect(readDesktopWidgetStartupPreference("u1").mode).toBe("cascade");
  });
});
