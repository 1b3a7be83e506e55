import { describe, expect, it } from "vitest";
import {
  activityDurationText,
  activityRowStatus,
  captureBadge,
  captureLine,
  groupActivityLogs,
  roomChipName,
  shortWindowTitle,
  todayRate,
  type ActivityLog,
} from "@/activity/activity-groups";
import { bubbleWindowMode, formatStorageSize, integrityMessage, monitorOptionLabel, resultText } from "@/desktop-settings/desktop-format";
import { tabAfterKey, tabFromHash } from "@/app-pages/settings/settings-tabs";
import { translateIn } from "@/i18n/messages";

const en = (key: string, values?: Record<string, string | number>) => translateIn("en", key, values);
const at = (hhmm: string) => `2026-03-02T${hhmm}:00.000Z`;

describe("activity groups", () => {
  it("joins logs by trimmed app, window and room, counting overlapping time once", () => {
    const logs: ActivityLog[] = [
      { id: "a", appName: "Editor ", windowTitle: "plan.md", startedAt: at("10:00"), endedAt: at("10:05"), createdAt: at("10:05") },
      { id: "b", appName: "Editor", windowTitle: " plan.md", startedAt: at("10:03"), endedAt: at("10:10"), createdAt: at("10:10") },
      { id: "c", appName: "Editor", windowTitle: "plan.md", durationSeconds: 30, createdAt: at("09:00") },
      { id: "d", appName: "Editor", windowTitle: "plan.md", roomId: "room-1", createdAt: at("11:00"), durationSeconds: 60 },
    ];
    const groups = groupActivityLogs(logs);
    expect(groups.map((group) => group.id)).toEqual(["d", "b"]);
    const joined = groups[1];
    expect(joined.logs.map((log) => log.id)).toEqual(["a", "b", "c"]);
    expect(joined.durationSeconds).toBe(630);
    expect(joined.startedAt).toBe(at("10:00"));
    expect(joined.latestCreatedAt).toBe(at("10:10"));
  });

  it.each([
    [undefined, "Just recorded"],
    [0, "Just recorded"],
    [20, "1 min"],
    [59, "1 min"],
    [3600, "1 hr"],
    [3660, "1 hr 1 min"],
    [7170, "2 hr"],
  ])("shows %s seconds as %s", (seconds, text) => {
    expect(activityDurationText(seconds as number | undefined, en)).toBe(text);
  });

  it("cuts a window title of 57 characters to 56 and dots, and leaves one of 56", () => {
    expect(shortWindowTitle("x".repeat(57))).toBe(`${"x".repeat(56)}...`);
    expect(shortWindowTitle("x".repeat(56))).toBe("x".repeat(56));
    // The cut is trimmed at its end before the dots.
    expect(shortWindowTitle(`${"y".repeat(55)} zz`)).toBe(`${"y".repeat(55)}...`);
  });

  it("names a room by its name, else the id before its first hyphen, else its first 8 characters", () => {
    const names = new Map([["room-known", "Launch"]]);
    expect(roomChipName("room-known", names)).toBe("Launch");
    expect(roomChipName("alpha-1234-5678", names)).toBe("alpha");
    expect(roomChipName("abcdefghijkl", names)).toBe("abcdefgh");
  });

  it("marks the first row tracking, rows with a room suggested and the rest local", () => {
    expect(activityRowStatus(0, { roomId: null })).toBe("tracking");
    expect(activityRowStatus(1, { roomId: "r" })).toBe("suggested");
    expect(activityRowStatus(2, { roomId: null })).toBe("local");
  });

  it("fills the day's bar with eight logs", () => {
    expect(todayRate([])).toBe(0);
    expect(todayRate(Array.from({ length: 3 }, (_, i) => ({ id: String(i) })))).toBe(38);
    expect(todayRate(Array.from({ length: 12 }, (_, i) => ({ id: String(i) })))).toBe(100);
  });

  it.each([
    [{ lastStatus: "capturing", running: true }, "activity.detection.autoCapture.capturing", "pending"],
    [{ lastStatus: "waiting", running: true }, "activity.detection.autoCapture.waiting", "pending"],
    [{ lastStatus: "recorded", running: true }, "activity.detection.autoCapture.recorded", "approved"],
    [{ lastStatus: "idle", running: true }, "activity.detection.autoCapture.idle", "approved"],
    [{ lastStatus: "blocked", running: true }, "activity.detection.autoCapture.blocked", "warning"],
    [{ lastStatus: "failed", running: true }, "activity.detection.autoCapture.failed", "warning"],
    [{ lastStatus: "stopped", running: true }, "activity.detection.autoCapture.stopped", "warning"],
    [{ lastStatus: "recorded", running: false }, "activity.detection.autoCapture.stopped", "warning"],
  ])("reads the capture status %o as %s (%s)", (status, key, tone) => {
    expect(captureBadge(status)).toEqual({ key, tone });
  });

  it("prefers the error, then the last record, then the message, then the attempt", () => {
    const base = { lastStatus: "recorded", running: true };
    expect(captureLine({ ...base, lastErrorMessage: "boom", lastAppName: "Editor" }, en)).toBe("boom");
    expect(captureLine({ ...base, lastAppName: "Editor", lastWindowTitle: "plan.md" }, en)).toBe("Last record: Editor, plan.md");
    expect(captureLine({ ...base, lastAppName: "Editor", lastMessage: "m" }, en)).toBe("Last record: Editor");
    expect(captureLine({ ...base, lastMessage: "m", lastAttemptAt: at("10:00") }, en)).toBe("m");
    expect(captureLine({ ...base, lastAttemptAt: at("10:00") }, en)).toBe("Last auto capture was attempted.");
    expect(captureLine(base, en)).toBe("No auto capture result yet.");
  });
});

describe("desktop tab texts", () => {
  const monitor = { id: "m2", isPrimary: false, name: "  ", position: { x: 1920, y: 0 }, scaleFactor: 1, size: { width: 1280, height: 1024 } };

  it("offers a nameless monitor by its place in the list and tags the primary one", () => {
    expect(monitorOptionLabel(monitor, 1, en)).toBe("Monitor 2 - 1280x1024 @ 1920,0");
    expect(monitorOptionLabel({ ...monitor, name: " DP-1 ", isPrimary: true }, 0, en)).toBe("DP-1 \u00b7 Primary - 1280x1024 @ 1920,0");
  });

  it.each([
    [1048575, "1024KB"],
    [1048576, "1MB"],
    [1610612736, "1.5GB"],
    [512, "1KB"],
    [null, "\u2014"],
  ])("shows %s bytes as %s", (bytes, text) => {
    expect(formatStorageSize(bytes)).toBe(text);
  });

  it("reports a database healthy or in need of recovery with the check's answer", () => {
    const report = { databaseSizeBytes: 2097152, walSizeBytes: 0, pageCount: 512, freelistCount: -1, journalMode: "wal", quickCheck: "ok", recoveryRequired: false };
    expect(integrityMessage(report, en)).toEqual({
      text: "Local cache is healthy \u00b7 DB 2MB \u00b7 WAL 0KB \u00b7 512 pages \u00b7 free 0 \u00b7 wal",
      tone: "approved",
    });
    const damaged = integrityMessage({ ...report, quickCheck: "*** in database main ***", recoveryRequired: true }, en);
    expect(damaged.tone).toBe("warning");
    expect(damaged.text.startsWith("Local cache needs recovery \u00b7 *** in database main *** \u00b7 DB 2MB")).toBe(true);
  });

  it("turns local results into status texts", () => {
    expect(resultText({ status: "ready" }, en)).toBe("Done");
    expect(resultText({ status: "ready", message: "ok then" }, en)).toBe("ok then");
    expect(resultText({ status: "unavailable", message: "x" }, en)).toBe("Available in the desktop app");
    expect(resultText({ status: "blocked", message: "consent first" }, en)).toBe("consent first");
  });

  it.each([
    [{ ghostMode: true, opacity: 0.5 }, "GHOST"],
    [{ opacity: 0.9 }, "TRANSLUCENT"],
    [{ opacity: 0.95 }, "DEFAULT"],
    [{}, "DEFAULT"],
  ])("opens a bubble %o in mode %s", (bubble, mode) => {
    expect(bubbleWindowMode({ bubbleType: "TODO", enabled: true, ...bubble })).toBe(mode);
  });
});

describe("settings tabs", () => {
  it("takes the tab from the fragment and moves with the keys", () => {
    expect(tabFromHash("#desktop")).toBe("desktop");
    expect(tabFromHash("#nope")).toBe("account");
    expect(tabAfterKey("account", "ArrowLeft")).toBe("desktop");
    expect(tabAfterKey("desktop", "ArrowRight")).toBe("account");
    expect(tabAfterKey("privacy", "Home")).toBe("account");
    expect(tabAfterKey("account", "End")).toBe("desktop");
    expect(tabAfterKey("account", "a")).toBeNull();
  });
});
