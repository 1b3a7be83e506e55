// The agent panel: asking the agent, reviewing its candidates and its generated documents.
import { useEffect, useRef, useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import { sendAgentCommand, stripAgentCommandPrefix } from "./agent-command";
import { reviewSuggestion, type ReviewAction } from "./panel-actions";
import { EmptyState, Glyph, RowTitle, Tabs } from "./parts";
import type { PanelProps } from "./panel-props";
import { ResourceRows } from "./resource-panel";

type Tab = "ask" | "candidates" | "resources";

export interface AgentEntry {
  role: "user" | "agent" | "error";
  text: string;
}

export const AGENT_THREAD_LIMIT = 10;

// The conversations of this window's page, per scope, for as long as the page lives.
const conversations = new Map<string, AgentEntry[]>();

export const agentScopeKey = (roomId: string | null) => (roomId ? `room:${roomId}` : "personal");

function append(scope: string, entry: AgentEntry): AgentEntry[] {
  const next = [...(conversations.get(scope) ?? []), entry].slice(-AGENT_THREAD_LIMIT);
  conversations.set(scope, next);
  return next;
}

export function forgetAgentConversations(): void {
  conversations.clear();
}

function AskTab(props: PanelProps) {
  const { bubble, roomId, agent } = props;
  const scope = agentScopeKey(roomId);
  const [thread, setThread] = useState<AgentEntry[]>(() => conversations.get(scope) ?? []);
  const [draft, setDraft] = useState("");
  const [waiting, setWaiting] = useState(false);
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => setThread(conversations.get(scope) ?? []), [scope]);
  useEffect(() => end.current?.scrollIntoView?.({ block: "end" }), [thread, waiting]);

  const send = async () => {
    const text = stripAgentCommandPrefix(draft);
    if (!text || waiting || !agent) return;
    setThread(append(scope, { role: "user", text: draft.trim() }));
    setDraft("");
    setWaiting(true);
    try {
      const answer = await sendAgentCommand(agent, { text, roomId });
      setThread(append(scope, { role: "agent", text: answer.trim() || "widget.agent.replyFallback" }));
    } catch {
      setThread(append(scope, { role: "error", text: "widget.agent.replyFailed" }));
    } finally {
      setWaiting(false);
    }
  };

  const scopeLabel = roomId ? t(bubble.roomLabel && bubble.roomLabel !== "widget.data.roomFallback" ? bubble.roomLabel : "widget.agent.roomMode") : t("widget.agent.personalMode");
  return (
    <>
      <span class="teroa-agent-scope">{scopeLabel}</span>
      <div class="teroa-panel-scroll teroa-agent-thread" role="log" aria-label={t("widget.agent.threadAria")}>
        {thread.map((entry, index) => (
          <p key={index} class="teroa-agent-entry" data-role={entry.role}>
            {t(entry.text)}
          </p>
        ))}
        {waiting ? <p class="teroa-agent-entry teroa-agent-thinking">{t("widget.agent.thinking")}</p> : null}
        <div ref={end} />
      </div>
      <form
        class="teroa-bubble-composer"
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
      >
        <input
          class="teroa-agent-input"
          value={draft}
          placeholder={bubble.inputPlaceholder ? t(bubble.inputPlaceholder) : undefined}
          aria-label={bubble.inputPlaceholder ? t(bubble.inputPlaceholder) : t("widget.chat.send")}
          onInput={(event) => setDraft((event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="teroa-bubble-primary teroa-send" aria-label={t("widget.chat.send")} disabled={waiting}>
          <Glyph name="send" />
        </button>
      </form>
    </>
  );
}

function CandidatesTab(props: PanelProps) {
  const { bubble, actions, deps } = props;
  const review = (row: (typeof bubble.rows)[number], action: ReviewAction) => reviewSuggestion(deps, row, action).catch(() => {});
  if (bubble.rows.length === 0) return <EmptyState type="agent" bubble={bubble} />;
  return (
    <div class="teroa-panel-scroll">
      <h3 class="teroa-agent-head">
        {t("widget.agent.waitingCandidates")} <span class="teroa-chip">{bubble.rows.length}</span>
      </h3>
      <ul class="teroa-agent-candidates">
        {bubble.rows.map((row) => (
          <li key={row.id} data-row-id={row.id}>
            <RowTitle type="agent" row={row} actions={actions} class="teroa-row-title" />
            {row.reviewable ? (
              <span class="teroa-agent-review">
                <button type="button" class="teroa-bubble-primary" onClick={() => review(row, "APPROVE")}>
                  {t("widget.agent.reviewApprove")}
                </button>
                <button type="button" class="teroa-bubble-secondary" onClick={() => review(row, "HOLD")}>
                  {t("widget.agent.reviewHold")}
                </button>
                <button type="button" class="teroa-bubble-secondary" onClick={() => review(row, "REJECT")}>
                  {t("widget.agent.reviewReject")}
                </button>
              </span>
            ) : null}
          </li>
        ))}
      </ul>
    </div>
  );
}

export function AgentPanel(props: PanelProps) {
  const [tab, setTab] = useState<Tab>("ask");
  const resources = props.bubble.resourceRows ?? [];
  return (
    <div class="teroa-panel teroa-agent-panel">
      <Tabs
        label={t("widget.agent.tabsAria")}
        value={tab}
        onChange={setTab}
        tabs={[
          { id: "ask", text: t("widget.agent.tabAsk") },
          { id: "candidates", text: t("widget.agent.tabCandidates") },
          { id: "resources", text: t("widget.agent.tabResources") },
        ]}
      />
      {tab === "ask" ? <AskTab {...props} /> : null}
      {tab === "candidates" ? <CandidatesTab {...props} /> : null}
      {tab === "resources" ? (
        <div class="teroa-panel-scroll" role="region" aria-label={t("widget.agent.resourcesAria")}>
          {resources.length === 0 ? (
            <EmptyState type="resource" bubble={props.bubble} />
          ) : (
            <ResourceRows type="agent" rows={resources} actions={props.actions} />
          )}
        </div>
      ) : null}
    </div>
  );
}
