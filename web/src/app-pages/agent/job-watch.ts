// Watching an assistant job the inbox started: every 5 s until it succeeds, fails or is cancelled;
// while it runs, the newest message of its events tells how far it got.
export const JOB_WATCH_INTERVAL_MS = 5000;

export type JobUpdate = { kind: "running"; message: string | null } | { kind: "succeeded" } | { kind: "failed"; message: string | null };

export interface JobWatchServices {
  getJob(jobId: string): Promise<any>;
  listJobEvents(jobId: string): Promise<any>;
}

const text = (value: unknown) => (typeof value === "string" ? value.trim() : "");

export function newestEventMessage(events: unknown): string | null {
  const list: any[] = Array.isArray(events) ? events : Array.isArray((events as any)?.items) ? (events as any).items : [];
  const withTime = list.map((event, index) => ({ event, index, time: Date.parse(event?.createdAt ?? "") }));
  withTime.sort((a, b) => (Number.isFinite(a.time) && Number.isFinite(b.time) ? b.time - a.time : b.index - a.index));
  for (const { event } of withTime) {
    const message = text(event?.message);
    if (message) return message;
  }
  return null;
}

// Returns the function that stops the watch.
export function watchAgentJob(jobId: string, services: JobWatchServices, onUpdate: (update: JobUpdate) => void): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const check = async () => {
    try {
      const job = await services.getJob(jobId);
      if (stopped) return;
      const status = text(job?.status).toUpperCase();
      if (status === "SUCCEEDED") return onUpdate({ kind: "succeeded" });
      if (status === "FAILED" || status === "CANCELED") return onUpdate({ kind: "failed", message: text(job?.errorMessage) || null });
      const message = newestEventMessage(await services.listJobEvents(jobId).catch(() => []));
      if (stopped) return;
      onUpdate({ kind: "running", message });
    } catch {
      // A failed look keeps watching; the next one may answer.
    }
    if (!stopped) timer = setTimeout(() => void check(), JOB_WATCH_INTERVAL_MS);
  };
  timer = setTimeout(() => void check(), JOB_WATCH_INTERVAL_MS);
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}
