import { render } from "preact";
import { PRODUCT_NAME } from "@/product";
import { AuthPanel } from "@/session/auth-panel";
import { TauriRuntimeGates } from "@/shell/bridge/gates";

function LoginPage() {
  return (
    <main class="teroa-page">
      <TauriRuntimeGates />
      <h1>{PRODUCT_NAME}</h1>
      <AuthPanel />
    </main>
  );
}

const root = document.getElementById("root");
if (root) render(<LoginPage />, root);
