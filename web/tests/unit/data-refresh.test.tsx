import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/preact";
import { useDataRefresh, type DataRefreshOptions } from "@/shell/bridge/data-refresh";
import { notifyDataChanged } from "@/shell/bridge/page-events";

function Probe(props: DataRefreshOptions) {
  useDataRefresh(props);
  return null;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const focus = () => window.dispatchEvent(new Event("focus"));

describe("reloading after a change", () => {
  it("refreshes on a focus only when the interval has passed since the last refresh", () => {
    const onRefresh = vi.fn();
    render(<Probe domains={["todo"]} onRefresh={onRefresh} />);
    vi.advanceTimersByTime(10_000);
    focus();
    expect(onRefresh).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(6_000);
    focus();
    expect(onRefresh).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1_000);
    focus();
    expect(onRefresh).toHaveBeenCalledTimes(1);
  });

  it("refreshes on changes of its domains, except from the ignored source", () => {
    const onRefresh = vi.fn();
    render(<Probe domains={["todo", "memo"]} ignoreSource="todo-page" onRefresh={onRefresh} />);
    notifyDataChanged("memo");
    notifyDataChanged("chat");
    notifyDataChanged("todo", { source: "todo-page" });
    notifyDataChanged("todo", { source: "tauri-widget-bridge" });
    expect(onRefresh).toHaveBeenCalledTimes(2);
  });

  it("keeps its timing when given the same domains in another order, and calls the latest handler", () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<Probe domains={["todo", "memo"]} onRefresh={first} />);
    vi.advanceTimersByTime(10_000);
    view.rerender(<Probe domains={["memo", "todo"]} onRefresh={latest} />);
    vi.advanceTimersByTime(6_000);
    focus();
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });

  it("ignores focus when switched off, and visibility changes while hidden", () => {
    const onRefresh = vi.fn();
    render(<Probe domains={["todo"]} revalidateOnFocus={false} onRefresh={onRefresh} />);
    vi.advanceTimersByTime(20_000);
    focus();
    expect(onRefresh).not.toHaveBeenCalled();
    cleanup();
    render(<Probe domains={["todo"]} onRefresh={onRefresh} />);
    vi.advanceTimersByTime(20_000);
    const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(onRefresh).not.toHaveBeenCalled();
    visibility.mockReturnValue("visible");
    document.dispatchEvent(new Event("visibilitychange"));
    expect(onRefresh).toHaveBeenCalledTimes(1);
  });
});
