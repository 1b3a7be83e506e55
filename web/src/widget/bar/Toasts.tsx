// The message toasts of the bar window: sender, text and a way to the details.
import { text } from "../surfaces/common";
import type { BarToast } from "./notifications";

export function BarToasts(props: { toasts: BarToast[]; onOpen: (toast: BarToast) => void; onDismiss: (id: string) => void }) {
  if (props.toasts.length === 0) return null;
  return (
    <div class="teroa-bar-toasts" role="status" data-teroa-interactive="true">
      {props.toasts.map((toast) => (
        <div class="teroa-bar-toast" key={toast.id} data-kind={toast.kind}>
          <button type="button" class="teroa-bar-toast-open" onClick={() => props.onOpen(toast)}>
            <span class="teroa-bar-toast-sender">{toast.senderName}</span>
            {toast.text ? <span class="teroa-bar-toast-text">{toast.text}</span> : null}
            <span class="teroa-bar-toast-more">{text("layout.messageToast.viewDetail")}</span>
          </button>
          <button type="button" class="teroa-bar-toast-close" aria-label={text("layout.messageToast.dismiss")} onClick={() => props.onDismiss(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
