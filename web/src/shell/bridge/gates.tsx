// Rendered once in every page's root. Inside the shell: the input gate on every page, and on pages
// other than the widget pages the data-changed bridge, the sign-in gate and, in a build switched
// for it, the sign-in diagnostics. Outside the shell nothing. The widget windows are the launch's:
// the page that shows them says how to stop them when the session is lost, so that the bridge
// knows nothing of the launch.
import { useEffect } from "preact/hooks";
import { buildSwitches } from "@/config/build-switches";
import { installAuthDiagnostics } from "@/session/auth-diagnostics";
import { pageGateHost, startSignInGate } from "@/session/sign-in-gate";
import { startWidgetDataChangedBridge } from "./events";
import { installInputGate } from "./input-gate";
import { isTauriRuntime } from "./runtime";

export function isWidgetPagePath(path: string): boolean {
  return path === "/desktop-widget" || path.startsWith("/desktop-widget/");
}

const NO_SURFACES = async () => {};

export function TauriRuntimeGates({ stopSurfaces = NO_SURFACES }: { stopSurfaces?: () => Promise<void> }) {
  useEffect(() => {
    if (!isTauriRuntime()) return undefined;
    const removeGate = installInputGate();
    const widgetPage = isWidgetPagePath(window.location.pathname);
    const stopBridge = widgetPage ? () => {} : startWidgetDataChangedBridge();
    const stopSignInGate = widgetPage ? () => {} : startSignInGate(pageGateHost(stopSurfaces));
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
