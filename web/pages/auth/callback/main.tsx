import { mountPage } from "@/app-layout/mount-page";
import { PRODUCT_NAME } from "@/product";
import { AuthCallbackPanel } from "@/session/auth-callback-panel";
import "@/app-pages/sign-in-pages.css";

mountPage(
  <main class="sign-in-page">
    <section class="sign-in-card">
      <h1>{PRODUCT_NAME}</h1>
      <AuthCallbackPanel />
    </section>
  </main>,
);
