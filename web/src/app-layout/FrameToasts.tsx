// The frame's message toasts: at most the three newest, each for six seconds. Opening one goes
// where its notification leads; a room invitation opens the notifications panel instead.
import { useI18n } from "@/i18n/i18n-provider";
import { notificationTarget, type NotificationLookups } from "./notification-target";
import type { FrameToast } from "./use-notification-push";
import "./call-bar.css";

export function FrameToasts({ toasts, onOpen, onDismiss }: { toasts: FrameToast[]; onOpen(toast: FrameToast): void; onDismiss(id: string): void }) {
  const { t } = useI18n();
  return (
    <ol class="list frame-toasts" aria-live="polite" aria-label={t("layout.toast.label")}>
      {toasts.map((toast) => (
        <li key={toast.id} class={`frame-toast is-${toast.kind}`}>
          <button type="button" class="frame-toast-open" onClick={() => onOpen(toast)}>
            <span class="frame-toast-title">{toast.title}</span>
            {toast.body && <span class="frame-toast-body">{toast.body}</span>}
          </button>
          <button type="button" class="button is-quiet frame-toast-close" aria-label={t("layout.toast.dismiss", { title: toast.title })} onClick={() => onDismiss(toast.id)}>
            ×
          </button>
        </li>
      ))}
    </ol>
  );
}

// A toast opens like an inbox item, but never hands off to the chat widget.
export async function openToast(
  lookups: NotificationLookups,
  toast: FrameToast,
  actions: { dismiss(id: string): void; openPanel(): void; navigate(address: string): void },
): Promise<void> {
  actions.dismiss(toast.id);
  const target = await notificationTarget(lookups, toast.notification);
  if (target.kind === "panel") actions.openPanel();
  else actions.navigate(target.address);
}
