import { describe, expect, it, vi } from "vitest";
import { buildFeed, filterCounts, matchesFilter, relativeTime, utcDate, type FeedSources } from "@/app-pages/agent/inbox-feed";
import { newestEventMessage, watchAgentJob, JOB_WATCH_INTERVAL_MS } from "@/app-pages/agent/job-watch";

const none: FeedSources = { suggestions: [], confirmedRequirements: [], contractReferences: [], dailySummaries: [], generatedDocuments: [], aiDocuments: [] };

describe("the inbox feed", () => {
  const sources: FeedSources = {
    ...none,
    suggestions: [
      { id: "s1", suggestionType: "TASK", status: "DRAFT", payload: { title: "Write tests" }, createdAt: "2026-12-16T09:00:00Z" },
      { id: "s2", suggestionType: "TASK", status: "DRAFT", payload: { title: "  " }, createdAt: "2026-12-16T10:00:00Z" },
      { id: "s3", suggestionType: "REQUIREMENT", status: "HELD", payloadJson: '{"title":"Keep names"}', createdAt: "2026-12-10T09:00:00Z", reviewedAt: "2026-12-16T11:00:00Z" },
      { id: "s4", suggestionType: "SCHEDULE", status: "DRAFT", title: "Friday review", updatedAt: "2026-12-15T09:00:00Z" },
    ],
    confirmedRequirements: [{ id: "c1", title: "Reports on Fridays", updatedAt: "2026-12-16T12:00:00Z" }],
    contractReferences: [{ id: "k1", title: "Clause 4", createdAt: "2026-12-01T00:00:00Z" }],
    dailySummaries: [{ id: "d1", summaryDate: "2026-12-15", summary: "Two tasks closed", createdAt: "2026-12-16T08:00:00Z" }],
    generatedDocuments: [{ id: "g1", title: "Notes", createdAt: "2026-12-14T00:00:00Z" }],
    aiDocuments: [{ id: "a1", title: "Analysis", createdAt: "2026-12-13T00:00:00Z" }],
  };

  it("merges every kind newest first and skips a task without a usable title", () => {
    expect(buildFeed(sources).map((item) => item.key)).toEqual([
      "confirmed-requirement:c1",
      "suggestion:s3",
      "suggestion:s1",
      "daily-summary:d1",
      "suggestion:s4",
      "generated-document:g1",
      "ai-document:a1",
      "contract-reference:k1",
    ]);
    expect(buildFeed(sources).find((item) => item.id === "s3")?.title).toBe("Keep names");
  });

  it.each([
    ["ALL", ["suggestion:s3", "suggestion:s1", "daily-summary:d1", "suggestion:s4"]],
    ["requirement", ["suggestion:s3"]],
    ["task", ["suggestion:s1"]],
    ["schedule", ["suggestion:s4"]],
    ["document", ["generated-document:g1", "ai-document:a1"]],
    ["daily", ["daily-summary:d1"]],
    ["HELD", ["suggestion:s3"]],
    ["APPLIED", ["confirmed-requirement:c1", "contract-reference:k1"]],
  ] as const)("the filter %s", (filter, keys) => {
    const feed = buildFeed(sources);
    expect(feed.filter((item) => matchesFilter(item, filter)).map((item) => item.key)).toEqual(keys);
    expect(filterCounts(feed)[filter]).toBe(keys.length);
  });
});

describe("the inbox's times", () => {
  const now = Date.parse("2026-12-16T12:00:00Z");
  const t = (key: string, values?: Record<string, string | number>) => `${key}${values ? ` ${values.count}` : ""}`;
  it.each([
    [now - 59_000, "agent.page.dateJustNow"],
    [now + 5_000, "agent.page.dateJustNow"],
    [now - 60_000, "agent.page.dateMinutesAgo 1"],
    [now - 59 * 60_000, "agent.page.dateMinutesAgo 59"],
    [now - 60 * 60_000, "agent.page.dateHoursAgo 1"],
    [now - 23.9 * 3_600_000, "agent.page.dateHoursAgo 23"],
    [now - 24 * 3_600_000, "agent.page.dateDaysAgo 1"],
    [now - 7.5 * 86_400_000, "agent.page.dateDaysAgo 7"],
    [now - 8 * 86_400_000, "12/8/26"],
  ])("%s", (time, expected) => {
    expect(relativeTime(time, now, "en-US", t)).toBe(expected);
  });

  it("asks for today's summary by the date in UTC", () => {
    // 21:30 in New York is already the next day in UTC.
    expect(utcDate(new Date("2026-12-16T21:30:00-05:00"))).toBe("2026-12-17");
  });
});

describe("watching a job", () => {
  it.each([
    ["succeeds", { status: "SUCCEEDED" }, { kind: "succeeded" }],
    ["fails with its message", { status: "FAILED", errorMessage: "Quota used up" }, { kind: "failed", message: "Quota used up" }],
    ["is cancelled without a message", { status: "CANCELED" }, { kind: "failed", message: null }],
  ])("a job that %s ends the watch", async (_, job, expected) => {
    vi.useFakeTimers();
    try {
      const services = { getJob: vi.fn(async () => job), listJobEvents: vi.fn(async () => []) };
      const updates: unknown[] = [];
      watchAgentJob("j1", services, (update) => updates.push(update));
      await vi.advanceTimersByTimeAsync(JOB_WATCH_INTERVAL_MS - 1);
      expect(services.getJob).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(updates).toEqual([expected]);
      await vi.advanceTimersByTimeAsync(JOB_WATCH_INTERVAL_MS * 3);
      expect(services.getJob).toHaveBeenCalledTimes(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the newest event message while the job runs, every five seconds until stopped", async () => {
    vi.useFakeTimers();
    try {
      const services = {
        getJob: vi.fn(async () => ({ status: "RUNNING" })),
        listJobEvents: vi.fn(async () => [
          { message: "Reading files", createdAt: "2026-12-16T10:00:00Z" },
          { message: "Writing the summary", createdAt: "2026-12-16T10:00:05Z" },
          { message: " ", createdAt: "2026-12-16T10:00:09Z" },
        ]),
      };
      const updates: unknown[] = [];
      const stop = watchAgentJob("j1", services, (update) => updates.push(update));
      await vi.advanceTimersByTimeAsync(JOB_WATCH_INTERVAL_MS * 2);
      expect(updates).toEqual([
        { kind: "running", message: "Writing the summary" },
        { kind: "running", message: "Writing the summary" },
      ]);
      stop();
      await vi.advanceTimersByTimeAsync(JOB_WATCH_INTERVAL_MS * 2);
      expect(services.getJob).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("reads event lists in either form and without times takes the last", () => {
    expect(newestEventMessage({ items: [{ message: "first" }, { message: "last" }] })).toBe("last");
    expect(newestEventMessage(null)).toBeNull();
  });
});
