// The not-found page, the view of a failure inside a page, and the view of a failed frame.
import { useI18n } from "@/i18n/i18n-provider";

export function NotFoundView() {
  const { t } = useI18n();
  return (
    <main class="error-view">
      <h1>{t("ui.notFound.title")}</h1>
      <p>{t("ui.notFound.body")}</p>
      <a class="button is-primary" href="/">
        {t("common.home")}
      </a>
    </main>
  );
}

export function RouteErrorView({ digest, onRetry }: { digest?: string; onRetry(): void }) {
  const { t } = useI18n();
  return (
    <section class="error-view" role="alert">
      <h1>{t("ui.error.title")}</h1>
      <p>{t("ui.error.body")}</p>
      {digest && <p class="error-digest">{t("ui.error.digest", { digest })}</p>}
      <div class="error-actions">
        <button type="button" class="button is-primary" onClick={onRetry}>
          {t("common.retry")}
        </button>
        <a class="button" href="/app">
          {t("common.home")}
        </a>
      </div>
    </section>
  );
}

export function errorDigest(error: unknown): string | undefined {
  const digest = (error as { digest?: unknown } | null)?.digest;
  return typeof digest === "string" && digest ? digest : undefined;
}
