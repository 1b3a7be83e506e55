// The scenes of the introduction, shared by the shell's overlay and the in-page tutorial.
export type OnboardingScene = "welcome" | "bubble" | "bar" | "room" | "modes" | "ready";

export interface DemonstrationWindow {
  bubbleType: "menu" | "timer";
  windowId: string;
}

export interface OverlayStep {
  scene: OnboardingScene | null;
  key: string;
  demonstration: DemonstrationWindow | null;
}

// The sixth step is the choice of how the widget windows start.
export const OVERLAY_STEPS: readonly OverlayStep[] = [
  { scene: "welcome", key: "welcome", demonstration: null },
  { scene: "bubble", key: "bubble", demonstration: { bubbleType: "menu", windowId: "menu" } },
  { scene: "bar", key: "bar", demonstration: null },
  { scene: "room", key: "room", demonstration: null },
  { scene: "modes", key: "modes", demonstration: { bubbleType: "timer", windowId: "timer" } },
  { scene: null, key: "environment", demonstration: null },
  { scene: "ready", key: "ready", demonstration: null },
];

export const TUTORIAL_SCENES: readonly OnboardingScene[] = ["welcome", "bubble", "bar", "room", "modes", "ready"];
