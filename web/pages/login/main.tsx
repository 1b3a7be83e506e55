import { mountPage } from "@/app-layout/mount-page";
import { PRODUCT_NAME } from "@/product";
import { AuthPanel } from "@/session/auth-panel";

mountPage(
  <main class="teroa-page">
    <h1>{PRODUCT_NAME}</h1>
    <AuthPanel />
  </main>,
);
