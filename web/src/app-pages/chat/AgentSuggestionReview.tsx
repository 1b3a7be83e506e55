// The suggestions of a suggesting command's reply, reviewed where they came up: approve, hold or
// reject each one; its new state shows at once and a failure leaves it as it was.
import { useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge";
import type { ChatRequest } from "@/chat/chat-record";
import { actionsFor, reviewSuggestion, statusAfter, type ReplySuggestion, type ReviewAction, type SuggestionStatus } from "@/chat/agent-reply";

const ACTION_KEYS: Record<ReviewAction, [label: string, named: string]> = {
  APPROVE: ["agent.review.approve", "agent.review.approveNamed"],
  HOLD: ["agent.review.hold", "agent.review.holdNamed"],
  REJECT: ["agent.review.reject", "agent.review.rejectNamed"],
};

const STATUS_KEYS: Record<SuggestionStatus, string> = {
  DRAFT: "chat.suggestions.statusDraft",
  HELD: "chat.suggestions.statusHeld",
  APPROVED: "chat.suggestions.statusApproved",
  REJECTED: "chat.suggestions.statusRejected",
};

export function AgentSuggestionReview(props: { suggestions: ReplySuggestion[]; request: ChatRequest }) {
  const { t } = useI18n();
  const [statuses, setStatuses] = useState<Record<string, SuggestionStatus>>({});
  const [busy, setBusy] = useState<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  if (props.suggestions.length === 0) return null;
  const review = async (suggestion: ReplySuggestion, action: ReviewAction) => {
    setBusy(suggestion.id);
    setFailed(null);
    try {
      await reviewSuggestion(props.request, suggestion.id, action);
      setStatuses((current) => ({ ...current, [suggestion.id]: statusAfter(action) }));
      notifyDataChanged("agent", { source: "chat-page" });
    } catch {
      setFailed(suggestion.id);
    } finally {
      setBusy(null);
    }
  };
  return (
    <section class="chat-page-suggestions" aria-label={t("chat.suggestions.title")}>
      <h3>{t("chat.suggestions.title")}</h3>
      <ul>
        {props.suggestions.map((suggestion) => {
          const status = statuses[suggestion.id] ?? suggestion.status;
          const name = suggestion.title || t("chat.suggestions.untitled");
          return (
            <li key={suggestion.id} class="chat-page-suggestion">
              <div class="chat-page-suggestion-text">
                <strong>{name}</strong>
                {suggestion.detail ? <span>{suggestion.detail}</span> : null}
                <span class="chat-page-suggestion-status">{t(STATUS_KEYS[status])}</span>
              </div>
              <div class="chat-page-suggestion-actions">
                {actionsFor(status).map((action) => (
                  <button
                    key={action}
                    type="button"
                    class={`button${action === "APPROVE" ? " is-primary" : ""}`}
                    disabled={busy !== null}
                    aria-label={t(ACTION_KEYS[action][1], { name })}
                    onClick={() => void review(suggestion, action)}
                  >
                    {t(ACTION_KEYS[action][0])}
                  </button>
                ))}
              </div>
              {failed === suggestion.id ? (
                <p class="notice is-warning" role="alert">
                  {t("chat.suggestions.reviewFailed")}
                </p>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
