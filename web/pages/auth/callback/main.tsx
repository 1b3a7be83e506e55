import { mountPage } from "@/app-layout/mount-page";
import { PRODUCT_NAME } from "@/product";
import { AuthCallbackPanel } from "@/session/auth-callback-panel";

mountPage(
  <main class="teroa-page">
    <h1>{PRODUCT_NAME}</h1>
    <AuthCallbackPanel />
  </main>,
);
