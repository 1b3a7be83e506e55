// A page component's one way to reload after a change in one of its data domains, or when the
// window comes back into view.
import { useEffect, useRef } from "preact/hooks";
import { DATA_CHANGED_EVENT, type DataChangedDetail } from "./page-events";

export interface DataRefreshOptions {
  domains: readonly string[];
  onRefresh: () => void;
  ignoreSource?: string;
  minFocusIntervalMs?: number;
  revalidateOnFocus?: boolean;
}

export function useDataRefresh({
  domains,
  onRefresh,
  ignoreSource,
  minFocusIntervalMs = 15000,
  revalidateOnFocus = true,
}: DataRefreshOptions): void {
  const latest = useRef(onRefresh);
  latest.current = onRefresh;
  // The same domains in another order must not restart the listeners.
  const domainKey = [...new Set(domains)].sort().join("\n");

  useEffect(() => {
    const wanted = new Set(domainKey.split("\n"));
    let lastRefresh = Date.now();
    const refresh = () => {
      lastRefresh = Date.now();
      latest.current();
    };
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<DataChangedDetail | null>).detail;
      if (!detail || !wanted.has(detail.domain)) return;
      if (ignoreSource !== undefined && detail.source === ignoreSource) return;
      refresh();
    };
    const onFocus = () => {
      if (document.visibilityState === "hidden") return;
      if (Date.now() - lastRefresh < minFocusIntervalMs) return;
      refresh();
    };
    window.addEventListener(DATA_CHANGED_EVENT, onChange);
    if (revalidateOnFocus) {
      window.addEventListener("focus", onFocus);
      document.addEventListener("visibilitychange", onFocus);
    }
    return () => {
      window.removeEventListener(DATA_CHANGED_EVENT, onChange);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
    };
  }, [domainKey, ignoreSource, minFocusIntervalMs, revalidateOnFocus]);
}
