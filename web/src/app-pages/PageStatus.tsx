// What a member page shows while it has no data of its own: loading, empty, the sign-in prompt,
// or offline with a retry.
import { useI18n } from "@/i18n/i18n-provider";
import type { LoadState } from "./load-state";

export function PageStatus<T>({
  state,
  emptyKey,
  errorKey,
  onRetry,
}: {
  state: LoadState<T>;
  emptyKey: string;
  errorKey: string;
  onRetry(): void;
}) {
  const { t } = useI18n();
  switch (state.kind) {
    case "loading":
      return (
        <p class="page-status" role="status">
          {t("common.loading")}
        </p>
      );
    case "empty":
      return <p class="page-status">{t(emptyKey)}</p>;
    case "auth":
      return (
        <p class="page-status">
          {t("common.signInRequired")}{" "}
          <a class="button is-primary" href="/login">
            {t("common.login")}
          </a>
        </p>
      );
    case "offline":
      return (
        <div class="notice is-warning page-status" role="alert">
          <span>{state.message ?? t(errorKey)}</span>
          <button type="button" class="button" onClick={onRetry}>
            {t("common.retry")}
          </button>
        </div>
      );
    default:
      return null;
  }
}
