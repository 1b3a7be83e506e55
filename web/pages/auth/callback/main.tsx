import { render } from "preact";
import { PRODUCT_NAME } from "@/product";
import { AuthCallbackPanel } from "@/session/auth-callback-panel";
import { TauriRuntimeGates } from "@/shell/bridge/gates";

function AuthCallbackPage() {
  return (
    <main class="teroa-page">
      <TauriRuntimeGates />
      <h1>{PRODUCT_NAME}</h1>
      <AuthCallbackPanel />
    </main>
  );
}

const root = document.getElementById("root");
if (root) render(<AuthCallbackPage />, root);
