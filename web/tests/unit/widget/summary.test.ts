import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../shell-fixture";
import { fnv1aHex, readPageWidgetSummary, readWidgetSummary, widgetSummaryCacheKey } from "@/widget/data/summary";

const jwt = (claims: object) => `h.${btoa(JSON.stringify(claims)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_")}.s`;
const summary = (room: string | null = null, extra: object = {}) => ({ context: { mode: room ? "ROOM" : "PERSONAL", selectedRoomId: room }, bubbles: [], ...extra });

let shell: FakeShell | null = null;
afterEach(() => {
  shell?.uninstall();
  shell = null;
});

describe("the summary cache key", () => {
  it.each([
    [jwt({ sub: "user-7" }), null, "sub:user-7:context"],
    [jwt({ sub: "user-7" }), "room-1", "sub:user-7:room:room-1"],
    ["opaque-token", null, `token:${fnv1aHex("opaque-token")}:context`],
    [jwt({ sub: "  " }), "r", `token:${fnv1aHex(jwt({ sub: "  " }))}:room:r`],
    [null, null, null],
    ["", "r", null],
  ])("%s in %s", (token, room, key) => {
    expect(widgetSummaryCacheKey(token, room)).toBe(key);
  });

  it("hashes with 32-bit FNV-1a over UTF-16 code units", () => {
    expect(fnv1aHex("")).toBe("811c9dc5");
    expect(fnv1aHex("a")).toBe("e40c292c");
    expect(fnv1aHex("foobar")).toBe("bf9cf968");
  });
});

describe("reading the summary", () => {
  const token = jwt({ sub: "u1" });

  it("answers from the local cache inside the shell without asking the service", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    await shell.setReply("read_widget_summary_cache", { cachedAt: "x", summaryJson: JSON.stringify(summary(null, { tasks: [1] })) });
    const fetchServerSummary = vi.fn();
    const answer = await readWidgetSummary({ accessToken: token, fetchServerSummary });
    expect(answer).toMatchObject({ status: "ready", source: "local-cache", data: { tasks: [1] } });
    expect(fetchServerSummary).not.toHaveBeenCalled();
  });

  it("reads the service and writes the cache when the cache is empty, or fails with the reason", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    const fresh = summary(null, { tasks: [2] });
    const answer = await readWidgetSummary({ accessToken: token, fetchServerSummary: async () => fresh });
    expect(answer).toMatchObject({ status: "ready", source: "server-api", fallbackReason: "local_cache_empty" });
    expect(shell.state().summaries["summary:sub:u1:context"].summaryJson).toBe(JSON.stringify(fresh));

    shell.fail("read_widget_summary_cache", "disk gone");
    const failed = await readWidgetSummary({
      accessToken: token,
      fetchServerSummary: async () => {
        throw new Error("service away");
      },
    });
    expect(failed).toEqual({ status: "failed", source: "server-api", fallbackReason: "local_cache_failed", message: "service away", environment: "tauri" });
  });

  it("fails when the shell refuses to cache a value without context and bubbles, and such a cached value reads as none", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    const answer = await readWidgetSummary({ accessToken: token, fetchServerSummary: async () => ({ tasks: [] }) });
    expect(answer).toMatchObject({ status: "failed", fallbackReason: "local_cache_empty" });
    await shell.setReply("read_widget_summary_cache", { cachedAt: "x", summaryJson: '{"context":{},"bubbles":{}}' });
    const again = await readWidgetSummary({ accessToken: token, fetchServerSummary: async () => summary() });
    expect(again).toMatchObject({ status: "ready", source: "server-api", fallbackReason: "local_cache_empty" });
  });

  it("goes to the service outside the shell", async () => {
    const answer = await readWidgetSummary({ accessToken: token, fetchServerSummary: async () => summary() });
    expect(answer).toMatchObject({ status: "ready", source: "server-api", fallbackReason: "not_tauri_runtime", environment: "browser" });
  });

  it("refreshes in the background on a hit and records a failed refresh for the bar", async () => {
    shell = installFakeShell({ label: "teroa-widget-bar" });
    await shell.setReply("read_widget_summary_cache", { cachedAt: "x", summaryJson: JSON.stringify(summary()) });
    const recordUsage = vi.fn();
    const data = await readPageWidgetSummary({
      roomId: null,
      accessToken: token,
      allowServerFallback: true,
      refreshServerOnCacheHit: true,
      fetchServerSummary: () => Promise.reject(new Error("offline")),
      recordUsage,
    });
    expect(data).toEqual(summary());
    await vi.waitFor(() => expect(recordUsage).toHaveBeenCalledWith("summary:server-refresh-failed:not_tauri_runtime"));
  });

  it("uses a cached summary of another room only when none was asked, and falls back to the service when allowed", async () => {
    shell = installFakeShell({ label: "teroa-widget-todo" });
    await shell.setReply("read_widget_summary_cache", { cachedAt: "x", summaryJson: JSON.stringify(summary("room-a")) });
    const base = { accessToken: token, refreshServerOnCacheHit: false, recordUsage: () => {} };
    const fromService = summary("room-b", { fresh: true });
    expect(await readPageWidgetSummary({ ...base, roomId: "room-b", allowServerFallback: false, fetchServerSummary: async () => fromService })).toBeNull();
    expect(await readPageWidgetSummary({ ...base, roomId: "room-b", allowServerFallback: true, fetchServerSummary: async () => fromService })).toEqual(fromService);
    expect(await readPageWidgetSummary({ ...base, roomId: "room-a", allowServerFallback: false, fetchServerSummary: async () => fromService })).toEqual(summary("room-a"));
  });
});
