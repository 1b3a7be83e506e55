// When the main window's pages show the role onboarding, the workspace tour or the widget
// tutorial, for the signed-in user.
import { completeTutorial, completeWidgetTutorial, readStoredOnboarding } from "./store";

export const OPEN_TUTORIAL_EVENT = "teroa:open-tutorial";
export const OPEN_WIDGET_TUTORIAL_EVENT = "teroa:open-widget-tutorial";

export type FirstRunStep = "role-onboarding" | "tour" | "widget-tutorial" | null;

// Marks what it decides to show as completed, so that it is shown once.
export function decideFirstRun(userId: string): FirstRunStep {
  const stored = readStoredOnboarding();
  if (!stored || stored.userId !== userId) return "role-onboarding";
  if (!stored.tutorialCompletedAt) {
    completeTutorial(userId);
    return "tour";
  }
  if (!stored.widgetTutorialCompletedAt) {
    completeWidgetTutorial(userId);
    return "widget-tutorial";
  }
  return null;
}

// After the tour: the widget tutorial follows when it has not been completed yet.
export function afterTour(userId: string): FirstRunStep {
  completeTutorial(userId);
  const stored = readStoredOnboarding();
  if (stored?.userId === userId && stored.widgetTutorialCompletedAt) return null;
  completeWidgetTutorial(userId);
  return "widget-tutorial";
}
