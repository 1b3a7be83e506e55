import { render } from "preact";
import { TauriRuntimeGates } from "@/shell/bridge/gates";
import { DesktopWidgetPage } from "@/widget/page";

const root = document.getElementById("root");
if (root)
  render(
    <>
      <TauriRuntimeGates />
      <DesktopWidgetPage />
    </>,
    root,
  );
