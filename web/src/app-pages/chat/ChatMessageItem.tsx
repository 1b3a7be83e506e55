// One message of the chat page's thread: who wrote it, the message it answers, its text or file,
// an agent reply's sources and suggestions, and the button to answer it.
import { useI18n } from "@/i18n/i18n-provider";
import type { ChatRequest } from "@/chat/chat-record";
import { citationsOf, type ReplySuggestion } from "@/chat/agent-reply";
import { isAgentReply, messageText, type ChatMessage } from "@/chat/messages";
import { attachmentNameOf, replyOf, replyTargetOf, type ReplyTarget } from "@/chat/page-message";
import { AgentSuggestionReview } from "./AgentSuggestionReview";
import { MessageCitations } from "./MessageCitations";

export function ChatMessageItem(props: {
  message: ChatMessage;
  mine: boolean;
  suggestions?: ReplySuggestion[];
  request: ChatRequest;
  onReply: (target: ReplyTarget) => void;
}) {
  const { t } = useI18n();
  const { message } = props;
  const agent = isAgentReply(message);
  const answered = replyOf(message);
  const attachment = attachmentNameOf(message);
  const text = messageText(message);
  const target = replyTargetOf(message);
  const sender = message.sender?.name || t("chat.message.someone");
  return (
    <li class={`chat-page-message${props.mine ? " is-mine" : ""}${agent ? " is-agent" : ""}`}>
      {!props.mine ? <span class="chat-page-sender">{message.sender?.name}</span> : null}
      {answered ? (
        <blockquote class="chat-page-quoted" aria-label={t("chat.message.inReplyTo", { name: answered.senderName || t("chat.message.someone") })}>
          <span class="chat-page-quoted-name">{answered.senderName}</span>
          <span class="chat-page-quoted-text">{answered.text}</span>
        </blockquote>
      ) : null}
      {attachment ? (
        <span class="chat-page-attachment">
          <span aria-hidden="true">📎</span> <span class="visually-hidden">{t("chat.message.attachment")}</span>
          {attachment}
        </span>
      ) : null}
      {!attachment || text !== attachment ? <span class="chat-page-text">{text}</span> : null}
      {agent ? <MessageCitations citations={citationsOf(message as unknown as ChatMessage & Record<string, unknown>)} /> : null}
      {props.suggestions ? <AgentSuggestionReview suggestions={props.suggestions} request={props.request} /> : null}
      <span class="chat-page-message-foot">
        {target ? (
          <button type="button" class="chat-page-reply-button" aria-label={t("chat.message.replyNamed", { name: sender })} onClick={() => props.onReply(target)}>
            {t("chat.message.reply")}
          </button>
        ) : null}
        <time dateTime={message.createdAt}>{shortTime(message.createdAt)}</time>
      </span>
    </li>
  );
}

function shortTime(value: string): string {
  const time = new Date(value);
  if (Number.isNaN(time.getTime())) return "";
  return `${String(time.getHours()).padStart(2, "0")}:${String(time.getMinutes()).padStart(2, "0")}`;
}
