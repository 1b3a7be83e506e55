// The main window's role choice: the roles in the order offered, the home board each one gets,
// and what choosing one does to the board.
import { applyHomeBoardPreset, HOME_ROLE_PRESETS } from "@/app-pages/dashboard/home-board";
import { ONBOARDING_ROLES, type OnboardingRole } from "./store";

export const ROLE_CHOICES: readonly OnboardingRole[] = ONBOARDING_ROLES;

export function presetCardsFor(role: OnboardingRole): readonly string[] {
  return HOME_ROLE_PRESETS[role].widgetIds;
}

// A chosen role replaces the home board by its preset; no role leaves the board as it is.
export function applyRoleChoice(role: OnboardingRole | null): void {
  if (role) applyHomeBoardPreset(role);
}
