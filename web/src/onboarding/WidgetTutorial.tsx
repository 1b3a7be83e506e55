// The introduction to the desktop widget as a dialog in the main window's page, for when the
// pages run outside the shell. Closing it in any way marks the widget tutorial completed.
import { useLayoutEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { OnboardingSceneArt } from "./Scene";
import { TUTORIAL_SCENES } from "./steps";
import "./onboarding.css";

export function WidgetTutorial(props: { onClose: () => void }) {
  const { t } = useI18n();
  const [index, setIndex] = useState(0);
  const scene = TUTORIAL_SCENES[index];
  const last = index === TUTORIAL_SCENES.length - 1;
  const forward = () => (last ? props.onClose() : setIndex(index + 1));
  const back = () => setIndex(Math.max(0, index - 1));

  // Registered as the dialog is put on screen, so that no key pressed right away is lost.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") props.onClose();
      else if (event.key === "ArrowRight") forward();
      else if (event.key === "ArrowLeft") back();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return (
    <div class="teroa-tutorial-backdrop">
      <div class="teroa-onboarding-card" role="dialog" aria-modal="true" aria-label={t("widgetTutorial.aria")}>
        <div class="teroa-onboarding-top">
          <div class="teroa-tutorial-dots" aria-hidden="true">
            {TUTORIAL_SCENES.map((name, dot) => (
              <span key={name} class={dot === index ? "is-current" : ""} />
            ))}
          </div>
          <button type="button" class="teroa-onboarding-skip" onClick={props.onClose}>
            {t("widgetTutorial.skip")}
          </button>
        </div>
        <OnboardingSceneArt scene={scene} />
        <h2>{t(`widgetTutorial.${scene}.title`)}</h2>
        <p class="teroa-onboarding-body">{t(`widgetTutorial.${scene}.body`)}</p>
        <div class="teroa-onboarding-controls">
          {index > 0 ? (
            <button type="button" class="teroa-onboarding-back" onClick={back}>
              {t("widgetTutorial.prev")}
            </button>
          ) : (
            <span />
          )}
          <button type="button" class="teroa-onboarding-next" onClick={forward}>
            {t(last ? "widgetTutorial.done" : "widgetTutorial.next")}
          </button>
        </div>
      </div>
    </div>
  );
}
