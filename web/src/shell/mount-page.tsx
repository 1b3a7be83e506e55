import { render } from "preact";
import { PRODUCT_NAME } from "@/product";
import { TauriRuntimeGates } from "@/shell/bridge/gates";

function ProductPage() {
  return (
    <main class="teroa-page">
      <TauriRuntimeGates />
      <h1>{PRODUCT_NAME}</h1>
    </main>
  );
}

// Every page renders into the #root element of its index.html.
export function mountPage(): void {
  const root = document.getElementById("root");
  if (root) render(<ProductPage />, root);
}
