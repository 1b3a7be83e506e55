// The overlay window of the introduction: seven steps, a choice of how the widget windows start,
// and demonstration windows for the steps that show one.
import { useEffect, useLayoutEffect, useMemo, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import { createDemonstrationWindows, finishOnboarding, type OverlayShell } from "./overlay-flow";
import { OnboardingSceneArt } from "./Scene";
import { OVERLAY_STEPS } from "./steps";
import { completeWidgetTutorial, readStoredOnboarding, saveDesktopWidgetStartupPreference, STARTUP_MODES, type DesktopWidgetStartupMode } from "./store";
import "./onboarding.css";

export const defaultOverlayShell: OverlayShell = {
  getWidgetWindowState: (input) => tauriCommands.getWidgetWindowState(input),
  readActiveProjectRoom: () => tauriCommands.readActiveProjectRoom(),
  openWidgetWindows: (input) => tauriCommands.openWidgetWindows(input),
  seedWidgetBarItems: (input) => tauriCommands.seedWidgetBarItems(input),
  arrangeWidgetWindows: (input) => tauriCommands.arrangeWidgetWindows(input),
  closeWidgetWindow: (input) => tauriCommands.closeWidgetWindow(input),
  closeOnboardingOverlay: () => tauriCommands.closeOnboardingOverlay(),
};

export function recordStartupChoice(layout: DesktopWidgetStartupMode): void {
  const stored = readStoredOnboarding();
  if (!stored) return;
  saveDesktopWidgetStartupPreference(stored.userId, layout);
  completeWidgetTutorial(stored.userId);
}

export function DesktopOnboardingOverlayPage(props: { shell?: OverlayShell }) {
  const { t } = useI18n();
  const shell = props.shell ?? defaultOverlayShell;
  const inShell = isTauriRuntime();
  const demos = useMemo(() => createDemonstrationWindows(shell), [shell]);
  const [index, setIndex] = useState(0);
  const [layout, setLayout] = useState<DesktopWidgetStartupMode>("bar");
  const [finishing, setFinishing] = useState(false);
  const step = OVERLAY_STEPS[index];
  const last = index === OVERLAY_STEPS.length - 1;

  useEffect(() => {
    if (inShell && step.demonstration) demos.show(step.demonstration);
  }, [index]);

  const finish = (chosen: DesktopWidgetStartupMode) => {
    if (finishing) return;
    setFinishing(true);
    finishOnboarding(chosen, { inShell, shell, ownedWindows: demos.owned, record: recordStartupChoice });
  };

  // Registered as the dialog is put on screen, so that no key pressed right away is lost.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") finish(layout);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return (
    <main class="teroa-onboarding" data-step={index + 1}>
      <section class="teroa-onboarding-card" aria-labelledby="teroa-onboarding-title">
        <div class="teroa-onboarding-top">
          <p class="teroa-onboarding-progress">{t("onboarding.desktopOverlay.progress", { current: index + 1, total: OVERLAY_STEPS.length })}</p>
          <button type="button" class="teroa-onboarding-skip" onClick={() => finish("bar")} disabled={finishing}>
            {t("onboarding.desktopOverlay.skip")}
          </button>
        </div>
        {step.scene ? <OnboardingSceneArt scene={step.scene} /> : null}
        <h1 id="teroa-onboarding-title">{t(`onboarding.desktopOverlay.${step.key}.title`)}</h1>
        <p class="teroa-onboarding-body">{t(`onboarding.desktopOverlay.${step.key}.body`)}</p>
        {step.key === "environment" ? (
          <div class="teroa-onboarding-choices" role="radiogroup" aria-label={t("onboarding.desktopOverlay.environment.aria")}>
            {STARTUP_MODES.map((mode) => (
              <button
                type="button"
                role="radio"
                key={mode}
                data-mode={mode}
                aria-checked={layout === mode}
                class={layout === mode ? "is-chosen" : ""}
                onClick={() => setLayout(mode)}
              >
                <span class="teroa-onboarding-choice-title">{t(`onboarding.desktopOverlay.environment.${mode}.title`)}</span>
                <span class="teroa-onboarding-choice-body">{t(`onboarding.desktopOverlay.environment.${mode}.body`)}</span>
              </button>
            ))}
          </div>
        ) : null}
        <div class="teroa-onboarding-controls">
          {index > 0 ? (
            <button type="button" class="teroa-onboarding-back" onClick={() => setIndex(index - 1)} disabled={finishing}>
              {t("onboarding.back")}
            </button>
          ) : (
            <span />
          )}
          <button
            type="button"
            class="teroa-onboarding-next"
            disabled={finishing}
            onClick={() => (last ? finish(layout) : setIndex(index + 1))}
          >
            {t(last ? "onboarding.desktopOverlay.done" : "onboarding.desktopOverlay.next")}
          </button>
        </div>
      </section>
    </main>
  );
}
