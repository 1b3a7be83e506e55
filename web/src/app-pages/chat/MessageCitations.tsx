// The sources an agent reply cites: number, title, page or line, and the quoted passage. The debug
// build also shows how close a semantic match was.
import { useI18n } from "@/i18n/i18n-provider";
import { buildSwitches } from "@/config/build-switches";
import { similarityLabel, type Citation } from "@/chat/agent-reply";

export function MessageCitations(props: { citations: Citation[]; debug?: boolean }) {
  const { t } = useI18n();
  const debug = props.debug ?? buildSwitches.agentCitationDebug;
  if (props.citations.length === 0) return null;
  return (
    <section class="chat-page-citations" aria-label={t("chat.citations.title")}>
      <h3>{t("chat.citations.title")}</h3>
      <ol>
        {props.citations.map((citation, index) => {
          const similarity = debug ? similarityLabel(citation) : null;
          return (
            <li key={`${citation.number}-${index}`} class="chat-page-citation">
              <span class="chat-page-citation-head">
                <span class="chat-page-citation-number">[{citation.number}]</span>{" "}
                <span class="chat-page-citation-title">{citation.title || t("chat.citations.untitled")}</span>
                {citation.page !== null ? <span class="chat-page-citation-where">{t("chat.citations.page", { page: citation.page })}</span> : null}
                {citation.page === null && citation.line !== null ? (
                  <span class="chat-page-citation-where">{t("chat.citations.line", { line: citation.line })}</span>
                ) : null}
                {similarity ? <span class="chat-page-citation-score">{t("chat.citations.similarity", { score: similarity })}</span> : null}
              </span>
              {citation.quote ? <q class="chat-page-citation-quote">{citation.quote}</q> : null}
            </li>
          );
        })}
      </ol>
    </section>
  );
}
