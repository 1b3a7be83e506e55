import { PRODUCT_NAME } from "@/product";
import { AuthPanel } from "@/session/auth-panel";
import "@/app-pages/sign-in-pages.css";

export function LoginPage() {
  return (
    <main class="sign-in-page">
      <section class="sign-in-card">
        <h1>{PRODUCT_NAME}</h1>
        <AuthPanel />
      </section>
    </main>
  );
}
