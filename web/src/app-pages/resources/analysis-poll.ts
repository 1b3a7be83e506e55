// Following a resource analysis: the job is asked every 2.5 s until it ends, 24 times at most (one
// minute); the page then reloads whether the job ended or not.
export const ANALYSIS_POLL_INTERVAL_MS = 2500;
export const ANALYSIS_POLL_TRIES = 24;
const FINAL = new Set(["SUCCEEDED", "FAILED", "CANCELED"]);

export type AnalysisOutcome = { kind: "finished"; status: string } | { kind: "gave-up" } | { kind: "stopped" };

export interface AnalysisPoll {
  getJob(jobId: string): Promise<{ status?: unknown } | null | undefined>;
  // The page went away: nothing more is asked.
  isStopped?(): boolean;
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function pollAnalysisJob(poll: AnalysisPoll, jobId: string): Promise<AnalysisOutcome> {
  for (let attempt = 0; attempt < ANALYSIS_POLL_TRIES; attempt += 1) {
    await wait(ANALYSIS_POLL_INTERVAL_MS);
    if (poll.isStopped?.()) return { kind: "stopped" };
    try {
      const job = await poll.getJob(jobId);
      const status = typeof job?.status === "string" ? job.status : "";
      if (FINAL.has(status)) return { kind: "finished", status };
    } catch {
      // A failed look counts as a try; the next one may answer.
    }
  }
  return { kind: "gave-up" };
}

// The job id of an analysis answer: the job itself or a record naming it.
export function jobIdOf(answer: unknown): string | null {
  const record = (answer && typeof answer === "object" ? answer : {}) as { jobId?: unknown; id?: unknown; job?: { id?: unknown } };
  const id = record.jobId ?? record.job?.id ?? record.id;
  return typeof id === "string" && id ? id : null;
}
