// The workspace tour of the main window: a card that walks through the navigation, each step
// lighting up the item it talks about. Closing it in any way ends the tour.
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { TOUR_STEPS, tourCardPlace, type Box } from "./tour-steps";
import "./first-run.css";

const SPOT_PADDING = 4;

function targetBox(mark: string | null): Box | null {
  if (!mark) return null;
  const element = document.querySelector<HTMLElement>(`[data-tour="${mark}"]`);
  if (!element) return null;
  const rect = element.getBoundingClientRect();
  return rect.width > 0 && rect.height > 0 ? { left: rect.left, top: rect.top, width: rect.width, height: rect.height } : null;
}

export function WorkspaceTour(props: { onClose: () => void }) {
  const { t } = useI18n();
  const [index, setIndex] = useState(0);
  const [target, setTarget] = useState<Box | null>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  const card = useRef<HTMLDivElement>(null);
  const closed = useRef(false);
  const step = TOUR_STEPS[index];
  const last = index === TOUR_STEPS.length - 1;

  const close = () => {
    if (closed.current) return;
    closed.current = true;
    props.onClose();
  };
  const forward = () => (last ? close() : setIndex(index + 1));
  const back = () => setIndex(Math.max(0, index - 1));

  // The target and the card are measured again for every step and whenever the window changes.
  useLayoutEffect(() => {
    const measure = () => {
      const box = targetBox(step.target);
      setTarget(box);
      const size = card.current?.getBoundingClientRect();
      setPlace(tourCardPlace(box, { width: size?.width ?? 0, height: size?.height ?? 0 }, { width: window.innerWidth, height: window.innerHeight }));
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [index]);

  useEffect(() => {
    card.current?.querySelector<HTMLElement>(".first-run-tour-next")?.focus();
  }, [index]);

  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
      else if (event.key === "ArrowRight") forward();
      else if (event.key === "ArrowLeft") back();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const spot = target && {
    left: target.left - SPOT_PADDING,
    top: target.top - SPOT_PADDING,
    width: target.width + SPOT_PADDING * 2,
    height: target.height + SPOT_PADDING * 2,
  };

  return (
    <div class={spot ? "first-run-tour" : "first-run-tour is-dimmed"} data-first-run="tour" data-step={index + 1}>
      {spot && (
        <div
          class="first-run-tour-spot"
          aria-hidden="true"
          style={{ left: `${spot.left}px`, top: `${spot.top}px`, width: `${spot.width}px`, height: `${spot.height}px` }}
        />
      )}
      <div
        ref={card}
        class="first-run-tour-card"
        role="dialog"
        aria-modal="true"
        aria-label={t("tour.aria")}
        style={place ? { left: `${place.left}px`, top: `${place.top}px` } : { visibility: "hidden" }}
      >
        <div class="first-run-tour-top">
          <span class="first-run-tour-progress">{t("tour.progress", { current: index + 1, total: TOUR_STEPS.length })}</span>
          <button type="button" class="button is-quiet first-run-tour-skip" onClick={close}>
            {t("tour.skip")}
          </button>
        </div>
        <h2>{t(`tour.${step.key}.title`)}</h2>
        <p class="first-run-body">{t(`tour.${step.key}.body`)}</p>
        <div class="first-run-actions">
          {index > 0 ? (
            <button type="button" class="button" onClick={back}>
              {t("tour.prev")}
            </button>
          ) : (
            <span />
          )}
          <button type="button" class="button is-primary first-run-tour-next" onClick={forward}>
            {t(last ? "tour.done" : "tour.next")}
          </button>
        </div>
      </div>
    </div>
  );
}
