import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { installFakeShell, commandCalls, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { fakeFrameServices } from "../frame-fixture";
import { AppShell } from "@/app-layout/AppShell";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { setLocale } from "@/i18n/messages";
import { FirstRunController } from "@/onboarding/FirstRunController";
import { completeOnboarding, completeTutorial, completeWidgetTutorial, readStoredOnboarding } from "@/onboarding/store";
import { TOUR_STEPS, tourCardPlace } from "@/onboarding/tour-steps";
import { HOME_ROLE_PRESETS } from "@/app-pages/dashboard/home-board";

const BOARD_KEY = "teroa.dashboard.board.v2";
const storedBoard = () => JSON.parse(window.localStorage.getItem(BOARD_KEY) ?? "null");

let shell: FakeShell | null = null;
fakeShellPerTest({
  framework: true,
  before: () => chooseLocaleForPage("en"),
  after: () => {
    shell = null;
    setLocale("ko");
  },
});

// The controller decides in a timer it queues as it mounts; a timer queued after that runs later.
const afterDecision = () => new Promise((done) => setTimeout(done, 0));

const roleDialog = () => screen.queryByRole("dialog", { name: "What kind of work do you do?" });
const tourCard = () => screen.queryByRole("dialog", { name: "Workspace tour" });
const widgetTutorial = () => screen.queryByRole("dialog", { name: "Desktop widget tutorial" });

function mountController(userId = "u1") {
  return render(
    <I18nProvider>
      <FirstRunController userId={userId} />
    </I18nProvider>,
  );
}

async function walkTheTour() {
  await waitUntil(() => expect(tourCard()).not.toBeNull());
  for (let step = 1; step < TOUR_STEPS.length; step += 1) fireEvent.click(screen.getByRole("button", { name: "Next" }));
  fireEvent.click(screen.getByRole("button", { name: "Finish the tour" }));
  await waitUntil(() => expect(tourCard()).toBeNull());
}

describe("the first run in the main window", () => {
  it("a new user chooses a role: the board takes its preset, onboarding is stored, the tour and the widget tutorial follow, all once", async () => {
    const presets: unknown[] = [];
    const onPreset = (event: Event) => presets.push((event as CustomEvent).detail);
    window.addEventListener("teroa:home-board-preset", onPreset);
    const first = mountController();
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    const start = screen.getByRole("button", { name: "Start with this role" }) as HTMLButtonElement;
    expect(start.disabled).toBe(true);
    fireEvent.click(screen.getByRole("radio", { name: /Project manager/ }));
    expect(screen.getByRole("radio", { name: /Project manager/ }).getAttribute("aria-checked")).toBe("true");
    fireEvent.click(start);

    expect(storedBoard()).toEqual({ roomScope: {}, widgetIds: [...HOME_ROLE_PRESETS.pm.widgetIds] });
    expect(presets).toEqual([{ widgetIds: ["room-progress", "schedule", "agent-queue", "today-todos"] }]);
    expect(readStoredOnboarding()).toMatchObject({ userId: "u1", role: "pm", widgetTutorialCompletedAt: null });
    expect(readStoredOnboarding()?.tutorialCompletedAt).toBeTruthy();
    window.removeEventListener("teroa:home-board-preset", onPreset);

    await walkTheTour();
    // Outside the shell the widget tutorial is the page's own dialog.
    await waitUntil(() => expect(widgetTutorial()).not.toBeNull());
    expect(readStoredOnboarding()?.widgetTutorialCompletedAt).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    await waitUntil(() => expect(widgetTutorial()).toBeNull());
    first.unmount();

    // The next page of the same user shows nothing of its own; the replay event still works.
    mountController();
    await afterDecision();
    expect(roleDialog()).toBeNull();
    expect(tourCard()).toBeNull();
    window.dispatchEvent(new Event("teroa:open-tutorial"));
    await waitUntil(() => expect(tourCard()).not.toBeNull());
    expect(roleDialog()).toBeNull();
    expect(widgetTutorial()).toBeNull();
  });

  it("'later' stores no role, keeps the board and goes on to the tour", async () => {
    window.localStorage.setItem(BOARD_KEY, JSON.stringify({ roomScope: { schedule: "room-a" }, widgetIds: ["schedule"] }));
    mountController();
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    fireEvent.click(screen.getByRole("button", { name: "Maybe later" }));
    await waitUntil(() => expect(tourCard()).not.toBeNull());
    expect(roleDialog()).toBeNull();
    expect(readStoredOnboarding()).toMatchObject({ userId: "u1", role: null });
    expect(storedBoard()).toEqual({ roomScope: { schedule: "room-a" }, widgetIds: ["schedule"] });
  });

  it("the role group moves with the arrow keys, and the tour with arrows and Escape", async () => {
    mountController();
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    const group = screen.getByRole("radiogroup", { name: "Choose your role" });
    fireEvent.keyDown(group, { key: "ArrowDown" });
    fireEvent.keyDown(group, { key: "ArrowDown" });
    expect(group.querySelector('[aria-checked="true"]')?.getAttribute("data-role")).toBe("designer");
    fireEvent.keyDown(group, { key: "ArrowUp" });
    fireEvent.keyDown(group, { key: "ArrowUp" });
    expect(group.querySelector('[aria-checked="true"]')?.getAttribute("data-role")).toBe("etc");
    fireEvent.click(screen.getByRole("button", { name: "Start with this role" }));
    expect(readStoredOnboarding()?.role).toBe("etc");

    await waitUntil(() => expect(tourCard()).not.toBeNull());
    const heading = () => tourCard()?.querySelector("h2")?.textContent;
    expect(heading()).toBe("A quick look around your workspace");
    fireEvent.keyDown(window, { key: "ArrowRight" });
    await waitUntil(() => expect(heading()).toBe("Calendar"));
    expect(screen.getByText(`2 of ${TOUR_STEPS.length}`)).toBeTruthy();
    fireEvent.keyDown(window, { key: "ArrowLeft" });
    await waitUntil(() => expect(heading()).toBe("A quick look around your workspace"));
    fireEvent.keyDown(window, { key: "Escape" });
    await waitUntil(() => expect(tourCard()).toBeNull());
    await waitUntil(() => expect(widgetTutorial()).not.toBeNull());
  });

  it("another user's record does not count: that user is asked again", async () => {
    completeOnboarding("u2", "writer");
    completeTutorial("u2");
    completeWidgetTutorial("u2");
    mountController("u1");
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
  });

  it("inside the shell the tour's end opens the overlay window once, not the page's dialog", async () => {
    shell = installFakeShell({ label: "main" });
    completeOnboarding("u1", "developer");
    const first = mountController();
    await walkTheTour();
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "open_onboarding_overlay")).toHaveLength(1));
    expect(widgetTutorial()).toBeNull();
    first.unmount();
    mountController();
    await afterDecision();
    expect(commandCalls(shell!).filter((call) => call.name === "open_onboarding_overlay")).toHaveLength(1);
    // The replay event opens it again.
    window.dispatchEvent(new Event("teroa:open-widget-tutorial"));
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "open_onboarding_overlay")).toHaveLength(2));
  });

  it("the tour's request waits while the role is being chosen", async () => {
    mountController();
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    window.dispatchEvent(new Event("teroa:open-tutorial"));
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    expect(tourCard()).toBeNull();
  });
});

describe("the first run in the app frame", () => {
  const mountFrame = () => {
    const { services } = fakeFrameServices();
    return render(
      <I18nProvider>
        <AppShell services={services}>
          <h1>Page</h1>
        </AppShell>
      </I18nProvider>,
    );
  };

  it("asks a user without onboarding for a role once the frame knows the user", async () => {
    mountFrame();
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    fireEvent.click(screen.getByRole("radio", { name: /Developer/ }));
    fireEvent.click(screen.getByRole("button", { name: "Start with this role" }));
    await waitUntil(() => expect(tourCard()).not.toBeNull());
    // The tour lights up the calendar's navigation item.
    fireEvent.click(screen.getByRole("button", { name: "Next" }));
    await waitUntil(() => expect(document.querySelector(".first-run-tour")?.getAttribute("data-step")).toBe("2"));
    expect(readStoredOnboarding()).toMatchObject({ userId: "u1", role: "developer" });
  });

  it("shows nothing to a user who has been through it", async () => {
    completeOnboarding("u1", "pm");
    completeTutorial("u1");
    completeWidgetTutorial("u1");
    mountFrame();
    await waitUntil(() => expect(screen.getByRole("link", { name: "Calendar" })).toBeTruthy());
    await afterDecision();
    expect(roleDialog()).toBeNull();
    expect(tourCard()).toBeNull();
    // The replay event is heard: the controller is mounted and had nothing to show.
    window.dispatchEvent(new Event("teroa:open-widget-tutorial"));
    await waitUntil(() => expect(widgetTutorial()).not.toBeNull());
  });
});

describe("where the tour's card goes", () => {
  const view = { width: 1280, height: 800 };
  const card = { width: 360, height: 200 };
  it.each([
    ["no target: in the middle", null, view, { left: 460, top: 300 }],
    ["beside a navigation item", { left: 16, top: 100, width: 180, height: 36 }, view, { left: 212, top: 18 }],
    ["near the bottom, kept inside", { left: 16, top: 760, width: 180, height: 36 }, view, { left: 212, top: 592 }],
    ["no room to the right: below", { left: 200, top: 100, width: 900, height: 36 }, view, { left: 200, top: 152 }],
    ["no room anywhere: in the middle", { left: 0, top: 0, width: 1280, height: 700 }, view, { left: 460, top: 300 }],
    ["a zero-sized target counts as none", { left: 5, top: 5, width: 0, height: 0 }, view, { left: 460, top: 300 }],
    ["a window smaller than the card", null, { width: 300, height: 150 }, { left: 8, top: 8 }],
  ])("%s", (_name, target, size, expected) => {
    expect(tourCardPlace(target, card, size)).toEqual(expected);
  });
});

describe("the role presets offered", () => {
  it("offers the six roles, each with its preset's cards", async () => {
    mountController();
    await waitUntil(() => expect(roleDialog()).not.toBeNull());
    const radios = screen.getAllByRole("radio");
    expect(radios.map((radio) => radio.getAttribute("data-role"))).toEqual(["developer", "designer", "pm", "marketer", "writer", "etc"]);
    const pm = radios[2].querySelector(".first-run-role-cards")?.textContent ?? "";
    expect(pm.startsWith("Home board: ")).toBe(true);
    expect(pm.split(": ")[1].split(", ")).toHaveLength(4);
  });
});
