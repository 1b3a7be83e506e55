import { beforeEach, describe, expect, it, vi } from "vitest";
import { getDeoverlappedActivityDurationSeconds, focusByApp } from "@/app-pages/dashboard/activity-duration";
import { DEFAULT_BOARD_IDS } from "@/app-pages/dashboard/card-catalogue";
import {
  applyHomeBoardPreset,
  normalizeBoard,
  readHomeBoard,
  withCardAdded,
  withCardMoved,
  withCardRemoved,
  withCardRoom,
} from "@/app-pages/dashboard/home-board";

beforeEach(() => window.localStorage.clear());

describe("the stored home board", () => {
  it.each([
    ["unknown and repeated ids are dropped", { widgetIds: ["schedule", "weather", "schedule", "quick-memo"] }, ["schedule", "quick-memo"]],
    ["only unknown ids give the default board", { widgetIds: ["weather", "stocks"] }, DEFAULT_BOARD_IDS],
    ["no list gives the default board", { roomScope: {} }, DEFAULT_BOARD_IDS],
    ["not an object gives the default board", "cards", DEFAULT_BOARD_IDS],
  ])("%s", (_, stored, expected) => {
    expect(normalizeBoard(stored).widgetIds).toEqual(expected);
  });

  it("keeps only room bindings with text", () => {
    expect(normalizeBoard({ widgetIds: ["schedule"], roomScope: { schedule: "r1", "quick-memo": " ", "focus-stats": 3 } }).roomScope).toEqual({
      schedule: "r1",
    });
  });

  it("reads a broken stored value as the default board", () => {
    window.localStorage.setItem("teroa.dashboard.board.v2", "{not json");
    expect(readHomeBoard().widgetIds).toEqual(DEFAULT_BOARD_IDS);
    expect(DEFAULT_BOARD_IDS).toHaveLength(8);
  });
});

describe("changing the board", () => {
  const board = { roomScope: { schedule: "r1" }, widgetIds: ["today-todos", "schedule", "quick-memo"] };

  it("adds a known card once, removes a card with its binding, and moves a card", () => {
    expect(withCardAdded(board, "notifications").widgetIds).toEqual(["today-todos", "schedule", "quick-memo", "notifications"]);
    expect(withCardAdded(board, "schedule")).toBe(board);
    expect(withCardAdded(board, "weather")).toBe(board);
    expect(withCardRemoved(board, "schedule")).toEqual({ roomScope: {}, widgetIds: ["today-todos", "quick-memo"] });
    expect(withCardMoved(board, "quick-memo", 0).widgetIds).toEqual(["quick-memo", "today-todos", "schedule"]);
    expect(withCardMoved(board, "today-todos", 9).widgetIds).toEqual(["schedule", "quick-memo", "today-todos"]);
    expect(withCardRoom(board, "schedule", null).roomScope).toEqual({});
  });

  it("a role preset replaces the board, empties the bindings, stores it and tells the open dashboard", () => {
    const told = vi.fn();
    window.addEventListener("teroa:home-board-preset", told);
    const board = applyHomeBoardPreset("pm");
    window.removeEventListener("teroa:home-board-preset", told);
    expect(board).toEqual({ roomScope: {}, widgetIds: ["room-progress", "schedule", "agent-queue", "today-todos"] });
    expect(JSON.parse(window.localStorage.getItem("teroa.dashboard.board.v2") ?? "null")).toEqual(board);
    expect((told.mock.calls[0][0] as CustomEvent).detail).toEqual({ widgetIds: board.widgetIds });
  });
});

describe("focus time", () => {
  const at = (time: string) => `2026-12-16T${time}:00+09:00`;

  it.each([
    ["overlapping intervals and a bare duration", [
      { startedAt: at("10:00"), endedAt: at("10:30") },
      { startedAt: at("10:15"), endedAt: at("11:00") },
      { durationSeconds: 120 },
    ], 3720],
    ["touching intervals", [
      { startedAt: at("10:00"), endedAt: at("10:30") },
      { startedAt: at("10:30"), endedAt: at("11:00") },
    ], 3600],
    ["an interval inside another", [
      { startedAt: at("10:00"), endedAt: at("11:00") },
      { startedAt: at("10:10"), endedAt: at("10:20") },
    ], 3600],
    ["unreadable and backwards intervals count their duration, or nothing", [
      { startedAt: "soon", endedAt: at("11:00"), durationSeconds: 30 },
      { startedAt: at("11:00"), endedAt: at("10:00"), durationSeconds: 15 },
      { durationSeconds: -5 },
      { durationSeconds: "60" },
    ], 45],
    ["nothing", [], 0],
  ])("%s", (_, records, expected) => {
    expect(getDeoverlappedActivityDurationSeconds(records)).toBe(expected);
  });

  it("rounds each merged span down to whole seconds", () => {
    expect(getDeoverlappedActivityDurationSeconds([{ startedAt: "2026-12-16T10:00:00.000Z", endedAt: "2026-12-16T10:00:01.900Z" }])).toBe(1);
  });

  it("groups by application, a blank name under the fallback", () => {
    const records = [
      { appName: "Editor", startedAt: at("10:00"), endedAt: at("10:30") },
      { appName: " ", durationSeconds: 60 },
      { appName: "Editor", startedAt: at("10:10"), endedAt: at("10:40") },
    ];
    expect(focusByApp(records, "Other")).toEqual([
      { appName: "Editor", seconds: 2400 },
      { appName: "Other", seconds: 60 },
    ]);
  });
});
