// The first-run controller of the main window's pages: decides one turn after it mounts what to
// show, and reopens the tour or the widget tutorial on request. The widget tutorial is the shell's
// overlay window inside the shell and the in-page dialog outside it.
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { isTauriRuntime, tauriCommands } from "@/shell/bridge";
import { afterTour, decideFirstRun, OPEN_TUTORIAL_EVENT, OPEN_WIDGET_TUTORIAL_EVENT, type FirstRunStep } from "./first-run";
import { completeOnboarding, completeTutorial, completeWidgetTutorial, type OnboardingRole } from "./store";
import { RoleOnboarding } from "./RoleOnboarding";
import { WidgetTutorial } from "./WidgetTutorial";
import { WorkspaceTour } from "./WorkspaceTour";

export interface FirstRunControllerProps {
  userId: string;
  // The role onboarding and the tour; the main window's own unless given.
  renderRoleOnboarding?: (finish: (role: OnboardingRole | null) => void) => ComponentChildren;
  renderTour?: (close: () => void) => ComponentChildren;
  openOverlay?: () => Promise<unknown>;
}

export function FirstRunController(props: FirstRunControllerProps) {
  const [showing, setShowing] = useState<FirstRunStep>(null);
  const inShell = isTauriRuntime();
  const openOverlay = props.openOverlay ?? (() => tauriCommands.openOnboardingOverlay());
  const renderRoleOnboarding = props.renderRoleOnboarding ?? ((finish) => <RoleOnboarding onFinish={finish} />);
  const renderTour = props.renderTour ?? ((close) => <WorkspaceTour onClose={close} />);

  const show = (step: FirstRunStep) => {
    if (step === "widget-tutorial" && inShell) {
      openOverlay().catch(() => {});
      return;
    }
    setShowing(step);
  };

  useEffect(() => {
    const timer = setTimeout(() => show(decideFirstRun(props.userId)), 0);
    return () => clearTimeout(timer);
  }, [props.userId]);

  useEffect(() => {
    const onTutorial = () => setShowing((current) => (current === "role-onboarding" ? current : "tour"));
    const onWidgetTutorial = () => show("widget-tutorial");
    window.addEventListener(OPEN_TUTORIAL_EVENT, onTutorial);
    window.addEventListener(OPEN_WIDGET_TUTORIAL_EVENT, onWidgetTutorial);
    return () => {
      window.removeEventListener(OPEN_TUTORIAL_EVENT, onTutorial);
      window.removeEventListener(OPEN_WIDGET_TUTORIAL_EVENT, onWidgetTutorial);
    };
  }, [props.userId]);

  if (showing === "role-onboarding")
    return (
      <>
        {renderRoleOnboarding((role) => {
          completeOnboarding(props.userId, role);
          completeTutorial(props.userId);
          setShowing("tour");
        })}
      </>
    );
  if (showing === "tour")
    return (
      <>
        {renderTour(() => {
          setShowing(null);
          show(afterTour(props.userId));
        })}
      </>
    );
  if (showing === "widget-tutorial")
    return (
      <WidgetTutorial
        onClose={() => {
          completeWidgetTutorial(props.userId);
          setShowing(null);
        }}
      />
    );
  return null;
}
