// The main window's first question to a new user: which kind of work they do. A chosen role sets
// up the home board by its preset; "later" keeps the board and stores no role.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { cardById } from "@/app-pages/dashboard/card-catalogue";
import { applyRoleChoice, presetCardsFor, ROLE_CHOICES } from "./role-onboarding";
import type { OnboardingRole } from "./store";
import "./first-run.css";

export function RoleOnboarding(props: { onFinish: (role: OnboardingRole | null) => void }) {
  const { t } = useI18n();
  const [chosen, setChosen] = useState<OnboardingRole | null>(null);
  const group = useRef<HTMLDivElement>(null);
  const done = useRef(false);

  const finish = (role: OnboardingRole | null) => {
    if (done.current) return;
    done.current = true;
    applyRoleChoice(role);
    props.onFinish(role);
  };

  useEffect(() => {
    group.current?.querySelector<HTMLElement>("[role=radio]")?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") finish(null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Arrow keys move the choice within the group, as in any radio group.
  const onGroupKey = (event: KeyboardEvent) => {
    const step = event.key === "ArrowDown" || event.key === "ArrowRight" ? 1 : event.key === "ArrowUp" || event.key === "ArrowLeft" ? -1 : 0;
    if (!step) return;
    event.preventDefault();
    const at = chosen ? ROLE_CHOICES.indexOf(chosen) : step > 0 ? -1 : 0;
    const next = ROLE_CHOICES[(at + step + ROLE_CHOICES.length) % ROLE_CHOICES.length];
    setChosen(next);
    group.current?.querySelector<HTMLElement>(`[data-role="${next}"]`)?.focus();
  };

  const cardNames = (role: OnboardingRole) =>
    presetCardsFor(role)
      .map((id) => t(cardById(id)?.titleKey ?? id))
      .join(t("onboarding.role.cardSeparator"));

  return (
    <div class="dialog-backdrop first-run-backdrop">
      <div class="dialog first-run-dialog" role="dialog" aria-modal="true" aria-labelledby="first-run-role-title" data-first-run="role">
        <h2 id="first-run-role-title">{t("onboarding.role.title")}</h2>
        <p class="first-run-body">{t("onboarding.role.body")}</p>
        <div ref={group} class="first-run-roles" role="radiogroup" aria-label={t("onboarding.role.aria")} onKeyDown={onGroupKey}>
          {ROLE_CHOICES.map((role, index) => (
            <button
              type="button"
              role="radio"
              key={role}
              data-role={role}
              aria-checked={chosen === role}
              tabIndex={chosen === role || (!chosen && index === 0) ? 0 : -1}
              class={chosen === role ? "first-run-role is-chosen" : "first-run-role"}
              onClick={() => setChosen(role)}
            >
              <span class="first-run-role-title">{t(`onboarding.role.${role}.title`)}</span>
              <span class="first-run-role-body">{t(`onboarding.role.${role}.body`)}</span>
              <span class="first-run-role-cards">{t("onboarding.role.cards", { cards: cardNames(role) })}</span>
            </button>
          ))}
        </div>
        <div class="first-run-actions">
          <button type="button" class="button is-quiet" onClick={() => finish(null)}>
            {t("onboarding.role.skip")}
          </button>
          <button type="button" class="button is-primary" disabled={!chosen} onClick={() => chosen && finish(chosen)}>
            {t("onboarding.role.start")}
          </button>
        </div>
      </div>
    </div>
  );
}
