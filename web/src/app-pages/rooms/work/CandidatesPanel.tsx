// The assistant's candidates for the room: work-breakdown items and tasks to approve, hold or
// refuse. An approval puts them on the board, so the board is read again.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { withinLimit } from "../../page-load-limit";
import { settingsErrorText } from "./room-settings";
import type { Candidate, ReviewAction, WorkServices } from "./work-services";

type ListKey = "wbs" | "tasks";
const LISTS: { key: ListKey; labelKey: string; types: ("WBS" | "TASK" | "TODO")[] }[] = [
  { key: "wbs", labelKey: "room.workBoard.candidatesWbs", types: ["WBS"] },
  { key: "tasks", labelKey: "room.workBoard.candidatesTasks", types: ["TASK", "TODO"] },
];
const ACTIONS: { action: ReviewAction; labelKey: string; namedKey: string }[] = [
  { action: "APPROVE", labelKey: "room.workBoard.candidateApprove", namedKey: "room.workBoard.candidateApproveOf" },
  { action: "HOLD", labelKey: "room.workBoard.candidateHold", namedKey: "room.workBoard.candidateHoldOf" },
  { action: "REJECT", labelKey: "room.workBoard.candidateReject", namedKey: "room.workBoard.candidateRejectOf" },
];

const nonBlank = (value: unknown): string | null => (typeof value === "string" && value.trim() ? value.trim() : null);

// The service keeps a suggestion's own words in its payload; the id is a last resort.
export function candidateTitle(candidate: Candidate): string {
  const payload = candidate.payload && typeof candidate.payload === "object" ? (candidate.payload as Record<string, unknown>) : {};
  return (
    nonBlank(candidate.title) ??
    nonBlank(payload.title) ??
    nonBlank(payload.text) ??
    nonBlank(payload.content) ??
    nonBlank(payload.summary) ??
    nonBlank(candidate.summary) ??
    candidate.id
  );
}

export function CandidatesPanel({ roomId, services, onApproved }: { roomId: string; services: WorkServices; onApproved(): void }) {
  const { t } = useI18n();
  const [lists, setLists] = useState<Record<ListKey, Candidate[] | null>>({ wbs: null, tasks: null });
  const [failure, setFailure] = useState<string | null>(null);

  // Reviewed here already: a late answer does not bring them back.
  const reviewed = useRef(new Set<string>());

  // Inside the shell a list that is late shows empty until its answer comes.
  useEffect(() => {
    let live = true;
    const show = (key: ListKey, entries: Candidate[]) =>
      live && setLists((current) => ({ ...current, [key]: entries.filter((entry) => !reviewed.current.has(entry.id)) }));
    void services.firstLoadLimitMs().then((limit) => {
      if (!live) return;
      for (const list of LISTS) {
        const answer = Promise.all(list.types.map((type) => services.listCandidates(roomId, type))).then((answers) => answers.flat());
        withinLimit(answer, limit).then(
          (first) => {
            if (!first.late) return show(list.key, first.value);
            show(list.key, []);
            answer.then((entries) => show(list.key, entries), () => {});
          },
          () => show(list.key, []),
        );
      }
    });
    return () => {
      live = false;
    };
  }, [services, roomId]);

  const review = async (list: (typeof LISTS)[number], candidate: Candidate, action: ReviewAction) => {
    setFailure(null);
    try {
      await services.reviewCandidate(candidate.id, action);
    } catch (error) {
      setFailure(t("room.workBoard.candidateReviewError", { list: t(list.labelKey), message: settingsErrorText(error, t("room.settings.genericError")) }));
      return;
    }
    reviewed.current.add(candidate.id);
    setLists((current) => ({ ...current, [list.key]: (current[list.key] ?? []).filter((entry) => entry.id !== candidate.id) }));
    notifyDataChanged("agent", { source: "room-work-page" });
    if (action === "APPROVE") onApproved();
  };

  return (
    <div class="work-candidates">
      {failure && (
        <p class="notice is-warning" role="alert">
          {failure}
        </p>
      )}
      {LISTS.map((list) => {
        const entries = lists[list.key];
        const headingId = `work-candidates-${list.key}`;
        return (
          <section key={list.key} class="work-candidate-list" aria-labelledby={headingId}>
            <h2 id={headingId} class="work-section-title">
              {t(list.labelKey)}
            </h2>
            {entries === null ? (
              <p role="status">{t("common.loading")}</p>
            ) : entries.length === 0 ? (
              <p>{t("room.workBoard.candidatesEmpty")}</p>
            ) : (
              <ul class="list work-cards">
                {entries.map((candidate) => {
                  const title = candidateTitle(candidate);
                  return (
                    <li key={candidate.id} class="work-card">
                      <span class="work-card-title is-plain">{title}</span>
                      {candidate.summary && candidate.title && <span class="work-card-summary">{candidate.summary}</span>}
                      <div class="work-card-actions">
                        {ACTIONS.map((entry) => (
                          <button
                            key={entry.action}
                            type="button"
                            class={entry.action === "APPROVE" ? "button is-primary" : "button"}
                            aria-label={t(entry.namedKey, { title })}
                            onClick={() => void review(list, candidate, entry.action)}
                          >
                            {t(entry.labelKey)}
                          </button>
                        ))}
                      </div>
                    </li>
                  );
                })}
              </ul>
            )}
          </section>
        );
      })}
    </div>
  );
}
