// The chat page's composer: the text with the room agent's command suggestions, one file to send,
// and the message being answered. What was typed, chosen and answered stays when sending fails.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { useAgentCommandAutocomplete } from "@/chat/agent-commands";
import type { OutgoingMessage, ReplyTarget } from "@/chat/page-message";

export function ChatComposer(props: {
  commandsEnabled: boolean;
  replyTo: ReplyTarget | null;
  onCancelReply: () => void;
  onSend: (outgoing: OutgoingMessage) => Promise<boolean>;
}) {
  const { t } = useI18n();
  const [draft, setDraft] = useState("");
  const [file, setFile] = useState<File | null>(null);
  const [sending, setSending] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  const autocomplete = useAgentCommandAutocomplete({
    draft,
    enabled: props.commandsEnabled,
    translate: (key) => t(key),
    onApply: (text) => {
      setDraft(text);
      input.current?.focus();
    },
  });
  // Answering a message moves the caret to the text.
  useEffect(() => {
    if (props.replyTo) input.current?.focus();
  }, [props.replyTo?.messageId]);
  const canSend = !sending && (Boolean(draft.trim()) || file !== null);
  const submit = async () => {
    if (!canSend) return;
    setSending(true);
    const sent = await props.onSend({ text: draft, file, replyTo: props.replyTo });
    setSending(false);
    if (!sent) return;
    setDraft("");
    setFile(null);
    if (picker.current) picker.current.value = "";
    input.current?.focus();
  };
  return (
    <>
      {autocomplete.open ? (
        <ul class="chat-page-commands" role="listbox" aria-label={t("chat.agentCommands.listLabel")}>
          {autocomplete.items.map((entry, index) => (
            <li
              key={entry.id}
              role="option"
              aria-selected={index === autocomplete.activeIndex}
              onMouseDown={(event) => {
                event.preventDefault();
                autocomplete.pick(entry);
              }}
            >
              <strong>{t(entry.commandKey)}</strong>
              <span>{t(entry.descriptionKey)}</span>
            </li>
          ))}
          <li class="chat-page-hint" aria-hidden="true">
            {t("chat.agentCommands.hint")}
          </li>
        </ul>
      ) : null}
      {props.replyTo ? (
        <div class="chat-page-replying" role="group" aria-label={t("chat.composer.replyingTo", { name: props.replyTo.senderName || t("chat.message.someone") })}>
          <span class="chat-page-replying-text">
            <strong>{t("chat.composer.replyingTo", { name: props.replyTo.senderName || t("chat.message.someone") })}</strong>
            <span>{props.replyTo.text}</span>
          </span>
          <button type="button" class="button" onClick={props.onCancelReply}>
            {t("chat.composer.cancelReply")}
          </button>
        </div>
      ) : null}
      {file ? (
        <div class="chat-page-chosen-file">
          <span class="chat-page-chosen-name">
            <span aria-hidden="true">📎</span> {file.name}
          </span>
          <button
            type="button"
            class="button"
            disabled={sending}
            aria-label={t("chat.composer.removeFileNamed", { name: file.name })}
            onClick={() => {
              setFile(null);
              if (picker.current) picker.current.value = "";
            }}
          >
            {t("chat.composer.removeFile")}
          </button>
        </div>
      ) : null}
      <form
        class="chat-page-composer"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <input
          ref={picker}
          type="file"
          class="visually-hidden"
          tabIndex={-1}
          aria-hidden="true"
          onChange={(event) => setFile((event.target as HTMLInputElement).files?.[0] ?? null)}
        />
        <button type="button" class="button" disabled={sending} onClick={() => picker.current?.click()}>
          {t("chat.composer.attach")}
        </button>
        <textarea
          ref={input}
          rows={2}
          aria-label={t("widget.chat.composerLabel")}
          placeholder={t("chat.page.placeholder")}
          value={draft}
          disabled={sending}
          onInput={(event) => setDraft((event.target as HTMLTextAreaElement).value)}
          onKeyDown={(event) => {
            if (autocomplete.handleKeyDown(event)) return;
            if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
              event.preventDefault();
              void submit();
            }
          }}
        />
        <button type="submit" class="button is-primary" disabled={!canSend}>
          {t("chat.page.send")}
        </button>
      </form>
    </>
  );
}
