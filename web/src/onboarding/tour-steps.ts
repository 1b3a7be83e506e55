// The workspace tour of the main window: a welcome, then one stop at each item of the navigation,
// found by its tour mark.
export interface TourStep {
  key: string;
  // The data-tour mark of the element the step points at; none for a step in the middle.
  target: string | null;
}

export const TOUR_STEPS: readonly TourStep[] = [
  { key: "welcome", target: null },
  { key: "calendar", target: "nav-calendar" },
  { key: "projectRooms", target: "nav-project-rooms" },
  { key: "resources", target: "nav-resources" },
  { key: "chat", target: "nav-chat" },
  { key: "agent", target: "nav-agent" },
  { key: "settings", target: "nav-settings" },
];

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const GAP = 16;
const MARGIN = 8;

// Where the step's card goes: beside the target when it fits to its right, else below it, else in
// the middle; always inside the window.
export function tourCardPlace(target: Box | null, card: { width: number; height: number }, view: { width: number; height: number }) {
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));
  const centred = { left: clamp((view.width - card.width) / 2, MARGIN, view.width), top: clamp((view.height - card.height) / 2, MARGIN, view.height) };
  if (!target || target.width <= 0 || target.height <= 0) return centred;
  const right = target.left + target.width + GAP;
  if (right + card.width + MARGIN <= view.width)
    return { left: right, top: clamp(target.top + target.height / 2 - card.height / 2, MARGIN, view.height - card.height - MARGIN) };
  const below = target.top + target.height + GAP;
  if (below + card.height + MARGIN <= view.height)
    return { left: clamp(target.left, MARGIN, view.width - card.width - MARGIN), top: below };
  return centred;
}
