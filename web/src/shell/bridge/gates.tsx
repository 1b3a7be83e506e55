// Rendered once in every page's root. Inside the shell: the input gate on every page, and on pages
// other than the widget pages the data-changed bridge, the sign-in gate and, in a build switched
// for it, the sign-in diagnostics. Outside the shell nothing.
import { useEffect } from "preact/hooks";
import { buildSwitches } from "@/config/build-switches";
import { stopTauriAuthenticatedSurfaces } from "@/launch/authenticated-surfaces";
import { installAuthDiagnostics } from "@/session/auth-diagnostics";
import { pageGateHost, startSignInGate } from "@/session/sign-in-gate";
import { startWidgetDataChangedBridge } from "./events";
import { installInputGate } from "./input-gate";
import { isTauriRuntime } from "./runtime";

export function isWidgetPagePath(path: string): boolean {
  return path === "/desktop-widget" || path.startsWith("/desktop-widget/");
}

export function TauriRuntimeGates() {
  useEffect(() => {
    if (!isTauriRuntime()) return undefined;
    const removeGate = installInputGate();
    const widgetPage = isWidgetPagePath(window.location.pathname);
    const stopBridge = widgetPage ? () => {} : startWidgetDataChangedBridge();
    const stopSignInGate = widgetPage ? () => {} : startSignInGate(pageGateHost(stopTauriAuthenticatedSurfaces));
    const removeDiagnostics = widgetPage ? () => {} : installAuthDiagnostics(buildSwitches.tauriAuthDiagnostics);
    return () => {
      removeGate();
      stopBridge();
      stopSignInGate();
      removeDiagnostics();
    };
  }, []);
  return null;
}
