// Inside the shell on Windows a page's first load waits only displayRequestTimeoutMs for the
// service: a late answer is shown when it comes, and the page meanwhile shows what it has.
import { isWindowsTauriRuntime } from "@/shell/bridge/runtime";
import { readTauriStartupOptimizationConfig } from "@/startup/startup-profiles";

export async function firstLoadLimitMs(): Promise<number | null> {
  if (!isWindowsTauriRuntime()) return null;
  const profile = await readTauriStartupOptimizationConfig();
  return profile.profile === "windows" && profile.displayRequestTimeoutMs > 0 ? profile.displayRequestTimeoutMs : null;
}

export type Limited<T> = { late: false; value: T } | { late: true };

// Resolves with the answer, or with "late" once the limit passes; a failure in time is thrown.
// The load goes on either way: the caller keeps the promise to apply its late answer.
export function withinLimit<T>(load: Promise<T>, limitMs: number | null): Promise<Limited<T>> {
  if (limitMs === null) return load.then((value) => ({ late: false, value }));
  return new Promise<Limited<T>>((resolve, reject) => {
    const timer = setTimeout(() => resolve({ late: true }), limitMs);
    load.then(
      (value) => {
        clearTimeout(timer);
        resolve({ late: false, value });
      },
      (error: unknown) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}
