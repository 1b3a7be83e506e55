import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, within } from "@testing-library/preact";
import { applyHomeBoardPreset, HOME_ROLE_PRESETS, normalizeBoard, withCardHidden, withCardRemoved, type HomeRole } from "@/app-pages/dashboard/home-board";
import { DEFAULT_BOARD_IDS } from "@/app-pages/dashboard/card-catalogue";
import { boardAfterDrop, dragHasStarted, dropTargetOf } from "@/app-pages/dashboard/card-drag";
import { currentWeek, workHasContent } from "@/app-pages/dashboard/dashboard-data";
import { chooseLocaleForPage } from "@/i18n/i18n-provider";
import { waitUntil } from "../wait";
import { failure, fakeActions, fakeServices, mountDashboard } from "./dashboard-fixture";

beforeEach(() => {
  window.localStorage.clear();
  chooseLocaleForPage("en");
});
afterEach(() => cleanup());

const storeBoard = (widgetIds: string[], roomScope: Record<string, string> = {}) =>
  window.localStorage.setItem("teroa.dashboard.board.v2", JSON.stringify({ roomScope, widgetIds }));
const card = (view: ReturnType<typeof mountDashboard>, id: string) => view.container.querySelector(`[data-card="${id}"]`) as HTMLElement;
const work = { todayTasks: [{ id: "t1", title: "Write the report" }], unreadNotificationCount: 0 };
const at = (time: string) => `2026-12-16T${time}:00+09:00`;

describe("the role presets", () => {
  it.each([
    ["developer", ["today-todos", "room-progress", "schedule", "focus-stats"], "PERSONAL"],
    ["designer", ["today-todos", "recent-resources", "schedule", "quick-memo"], "PERSONAL"],
    ["pm", ["room-progress", "schedule", "agent-queue", "today-todos"], "PROJECT_ROOM"],
    ["marketer", ["quick-memo", "today-todos", "schedule", "recent-resources"], "PERSONAL"],
    ["writer", ["quick-memo", "today-todos", "schedule", "recent-resources"], "PERSONAL"],
    ["etc", DEFAULT_BOARD_IDS, "PERSONAL"],
  ] as const)("%s", (role, widgetIds, homeType) => {
    storeBoard(["notifications"], { notifications: "r1" });
    expect(applyHomeBoardPreset(role as HomeRole)).toEqual({ roomScope: {}, widgetIds: [...widgetIds] });
    expect(HOME_ROLE_PRESETS[role as HomeRole].defaultHomeType).toBe(homeType);
    expect(JSON.parse(window.localStorage.getItem("teroa.dashboard.board.v2") ?? "null").widgetIds).toEqual([...widgetIds]);
  });
});

describe("the dashboard's data", () => {
  it.each([
    ["nothing at all", {}, false],
    ["empty lists and no unread", { todayTasks: [], upcomingDeadlines: [], todaySchedules: [], unreadNotificationCount: 0 }, false],
    ["a task today", { todayTasks: [{}] }, true],
    ["a deadline ahead", { upcomingDeadlines: [{}] }, true],
    ["an event today", { todaySchedules: [{}] }, true],
    ["an unread notification", { unreadNotificationCount: 1 }, true],
  ])("today's work with %s: ready %s", (_, answer, ready) => {
    expect(workHasContent(answer)).toBe(ready);
  });

  it("asks for the week from Monday 00:00 local time to the next Monday", () => {
    // The tests run in New York: a Sunday evening belongs to the week that began six days before.
    expect(currentWeek(new Date(2026, 11, 20, 22, 30))).toEqual({
      from: new Date(2026, 11, 14).toISOString(),
      to: new Date(2026, 11, 21).toISOString(),
    });
    expect(currentWeek(new Date(2026, 11, 14, 0, 0)).from).toBe(new Date(2026, 11, 14).toISOString());
  });
});

describe("the home dashboard page", () => {
  it("fills each card from its own source, and a failed source leaves only its card empty", async () => {
    storeBoard(["focus-stats", "agent-queue", "project-rooms", "today-summary"]);
    const services = fakeServices({
      getWork: work,
      getActivityToday: [
        { appName: "Editor", startedAt: at("10:00"), endedAt: at("10:30") },
        { appName: "Editor", startedAt: at("10:15"), endedAt: at("11:00") },
        { appName: " ", durationSeconds: 120 },
      ],
      listDraftSuggestions: failure(500),
      listRooms: { items: [{ id: "r1", name: "Harbour" }] },
    });
    const view = mountDashboard(services);
    await waitUntil(() => expect(within(card(view, "focus-stats")).getByText("1 h 2 min")).toBeTruthy());
    expect(within(card(view, "focus-stats")).getByText("Other apps")).toBeTruthy();
    expect(within(card(view, "agent-queue")).getByText("Nothing to show yet.")).toBeTruthy();
    expect(within(card(view, "project-rooms")).getByRole("link", { name: "Harbour" })).toBeTruthy();
    expect(view.queryByText(/Nothing due, scheduled or unread/)).toBeNull();
    const range = services.listSchedules.mock.calls[0][0] as { from: string; to: string };
    expect(Date.parse(range.to) - Date.parse(range.from)).toBeGreaterThanOrEqual(167 * 3_600_000);
  });

  it("a card bound to a room counts only that room's activity", async () => {
    storeBoard(["focus-stats"], { "focus-stats": "r1" });
    const services = fakeServices({
      getWork: work,
      getActivityToday: [
        { appName: "Editor", roomId: "r1", startedAt: at("10:00"), endedAt: at("10:30") },
        { appName: "Editor", roomId: "r2", startedAt: at("10:00"), endedAt: at("12:00") },
      ],
    });
    const view = mountDashboard(services);
    await waitUntil(() => expect(within(card(view, "focus-stats")).getAllByText("0 h 30 min").length).toBeGreaterThan(0));
  });

  it("says so when today holds nothing, but still shows the board", async () => {
    const view = mountDashboard(fakeServices({ getWork: {} }));
    await view.findByText(/Nothing due, scheduled or unread/);
    expect(view.container.querySelectorAll("[data-card]")).toHaveLength(8);
  });

  it.each([
    ["a refused token asks to sign in", failure(401), (view: any) => expect(view.getByRole("link", { name: "Log in" }).getAttribute("href")).toBe("/login")],
    ["the bare network failure shows the page's own words", new TypeError("Failed to fetch"), (view: any) => view.getByText("The board could not be loaded.")],
    ["another failure shows its message", failure(503, "Board store is down"), (view: any) => view.getByText("Board store is down")],
  ])("%s", async (_, error, check) => {
    const view = mountDashboard(fakeServices({ getWork: error }));
    await waitUntil(() => check(view));
    expect(view.container.querySelector(".dashboard-board")).toBeNull();
  });

  it("offline offers a retry that loads again", async () => {
    const services = fakeServices({ getWork: new TypeError("Failed to fetch") });
    const view = mountDashboard(services);
    const retry = await view.findByRole("button", { name: "Try again" });
    services.getWork.mockResolvedValue(work);
    fireEvent.click(retry);
    await waitUntil(() => expect(view.container.querySelectorAll("[data-card]")).toHaveLength(8));
  });

  it("a late first answer shows the board empty first and its data when it comes", async () => {
    storeBoard(["today-summary"]);
    let answer: (value: unknown) => void = () => {};
    const services = fakeServices();
    services.getWork.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const view = mountDashboard(services, fakeActions(), 1);
    await view.findByText(/Nothing due, scheduled or unread/);
    act(() => answer(work));
    await waitUntil(() => expect(view.queryByText(/Nothing due, scheduled or unread/)).toBeNull());
    expect(within(card(view, "today-summary")).getByText("Tasks today").nextElementSibling?.textContent).toBe("1");
  });

  it("reloads quietly when another page changes a task, and not for its own changes", async () => {
    const services = fakeServices({ getWork: work });
    mountDashboard(services);
    await waitUntil(() => expect(services.getWork).toHaveBeenCalledTimes(1));
    // A quiet reload asks at once, inside the event's dispatch.
    act(() => void window.dispatchEvent(new CustomEvent("teroa:data-changed", { detail: { domain: "todo", source: "dashboard" } })));
    expect(services.getWork).toHaveBeenCalledTimes(1);
    act(() => void window.dispatchEvent(new CustomEvent("teroa:data-changed", { detail: { domain: "todo", source: "widget" } })));
    expect(services.getWork).toHaveBeenCalledTimes(2);
  });
});

describe("the quick memo and task cards", () => {
  it("lists active memos newest first, asks for text, and deletes only on the second press", async () => {
    storeBoard(["quick-memo"]);
    const actions = fakeActions([
      { id: "m1", body: "Older", status: "ACTIVE", updatedAt: "2026-12-15T10:00:00Z" },
      { id: "m2", body: "Archived", status: "ARCHIVED", updatedAt: "2026-12-16T10:00:00Z" },
      { id: "m3", body: "Newer", status: "ACTIVE", updatedAt: "2026-12-16T09:00:00Z" },
    ]);
    const view = mountDashboard(fakeServices({ getWork: work }), actions);
    const memoCard = card(view, "quick-memo");
    await waitUntil(() => expect([...memoCard.querySelectorAll(".dashboard-row-title")].map((row) => row.textContent)).toEqual(["Newer", "Older"]));

    fireEvent.input(within(memoCard).getByRole("textbox", { name: "New note" }), { target: { value: "   " } });
    fireEvent.click(within(memoCard).getByRole("button", { name: "Add note" }));
    expect(within(memoCard).getByRole("alert").textContent).toBe("Write something first.");
    expect(actions.createMemo).not.toHaveBeenCalled();

    fireEvent.input(within(memoCard).getByRole("textbox", { name: "New note" }), { target: { value: "  Call back  " } });
    fireEvent.click(within(memoCard).getByRole("button", { name: "Add note" }));
    await waitUntil(() => expect(actions.createMemo).toHaveBeenCalledWith(undefined, "Call back"));
    await waitUntil(() => expect(actions.announce).toHaveBeenCalledWith("memo", "memo-dashboard-card"));

    fireEvent.click(within(memoCard).getByRole("button", { name: "Delete note: Older" }));
    expect(actions.deleteMemo).not.toHaveBeenCalled();
    fireEvent.click(within(memoCard).getByRole("button", { name: "Press again to delete: Older" }));
    await waitUntil(() => expect(actions.deleteMemo).toHaveBeenCalledWith("m1"));
  });

  it("adds a task in the card's room, or personally, and announces it", async () => {
    storeBoard(["today-todos"], { "today-todos": "r1" });
    const actions = fakeActions();
    const services = fakeServices({ getWork: work, listTasks: [{ id: "t1", title: "Draft the plan", roomId: "r1", status: "TODO" }, { id: "t2", title: "Elsewhere", roomId: "r2", status: "TODO" }] });
    const view = mountDashboard(services, actions);
    const todos = card(view, "today-todos");
    await within(todos).findByText("Draft the plan");
    expect(within(todos).queryByText("Elsewhere")).toBeNull();
    fireEvent.input(within(todos).getByRole("textbox", { name: "New task" }), { target: { value: "Call the client" } });
    fireEvent.click(within(todos).getByRole("button", { name: "Add" }));
    await waitUntil(() => expect(actions.createTask).toHaveBeenCalledWith("r1", "Call the client"));
    await waitUntil(() => expect(actions.announce).toHaveBeenCalledWith("todo", "dashboard"));
    fireEvent.click(within(todos).getByRole("button", { name: "Delete task: Draft the plan" }));
    await waitUntil(() => expect(actions.deleteTask).toHaveBeenCalledWith("t1"));
  });

  it("binds a card to a room from the edit mode and remembers it", async () => {
    storeBoard(["schedule"]);
    const view = mountDashboard(fakeServices({ getWork: work, listRooms: [{ id: "r1", name: "Harbour" }] }));
    fireEvent.click(await view.findByRole("button", { name: "Edit board" }));
    const choice = await view.findByRole("combobox", { name: "Project room shown on This week's schedule" });
    fireEvent.change(choice, { target: { value: "r1" } });
    expect(JSON.parse(window.localStorage.getItem("teroa.dashboard.board.v2") ?? "null").roomScope).toEqual({ schedule: "r1" });
  });
});

describe("hiding a card in edit mode", () => {
  const stored = () => JSON.parse(window.localStorage.getItem("teroa.dashboard.board.v2") ?? "null");
  const shownCards = (view: ReturnType<typeof mountDashboard>) => [...view.container.querySelectorAll("[data-card]")].map((item) => item.getAttribute("data-card"));

  it.each([
    ["hidden cards on the board, once each, in board order", { widgetIds: ["today-todos", "schedule", "quick-memo"], hiddenIds: ["quick-memo", "schedule", "quick-memo"] }, ["schedule", "quick-memo"]],
    ["a hidden card no longer on the board is dropped", { widgetIds: ["schedule"], hiddenIds: ["quick-memo"] }, undefined],
    ["no list of hidden cards", { widgetIds: ["schedule"], hiddenIds: "schedule" }, undefined],
  ])("reading keeps %s", (_, value, hiddenIds) => {
    expect(normalizeBoard(value).hiddenIds).toEqual(hiddenIds);
  });

  it("a removed card is no longer hidden, and the last one shown again leaves the stored board as it was", () => {
    const board = { roomScope: {}, widgetIds: ["today-todos", "schedule"] };
    const hidden = withCardHidden(board, "schedule", true);
    expect(hidden.hiddenIds).toEqual(["schedule"]);
    expect(withCardHidden(hidden, "schedule", false)).toEqual(board);
    expect(withCardRemoved(hidden, "schedule")).toEqual({ roomScope: {}, widgetIds: ["today-todos"] });
    expect(withCardHidden(board, "quick-memo", true)).toBe(board);
  });

  it("keeps a hidden card in its place while editing, leaves it out afterwards, and remembers it", async () => {
    storeBoard(["today-todos", "schedule", "quick-memo"]);
    const view = mountDashboard(fakeServices({ getWork: work }));
    fireEvent.click(await view.findByRole("button", { name: "Edit board" }));
    fireEvent.click(view.getByRole("button", { name: "Hide This week's schedule" }));
    expect(stored()).toEqual({ roomScope: {}, widgetIds: ["today-todos", "schedule", "quick-memo"], hiddenIds: ["schedule"] });
    expect(shownCards(view)).toEqual(["today-todos", "schedule", "quick-memo"]);
    expect(within(card(view, "schedule")).getByText("Hidden")).toBeTruthy();
    expect(view.getByRole("button", { name: "Show This week's schedule again" }).getAttribute("aria-pressed")).toBe("true");

    fireEvent.click(view.getByRole("button", { name: "Done" }));
    expect(shownCards(view)).toEqual(["today-todos", "quick-memo"]);
    cleanup();

    const again = mountDashboard(fakeServices({ getWork: work }));
    await waitUntil(() => expect(shownCards(again)).toEqual(["today-todos", "quick-memo"]));
    fireEvent.click(again.getByRole("button", { name: "Edit board" }));
    fireEvent.click(again.getByRole("button", { name: "Show This week's schedule again" }));
    fireEvent.click(again.getByRole("button", { name: "Done" }));
    expect(shownCards(again)).toEqual(["today-todos", "schedule", "quick-memo"]);
    expect(stored()).toEqual({ roomScope: {}, widgetIds: ["today-todos", "schedule", "quick-memo"] });
  });

  it("says where the cards are when every one is hidden", async () => {
    window.localStorage.setItem("teroa.dashboard.board.v2", JSON.stringify({ roomScope: {}, widgetIds: ["schedule"], hiddenIds: ["schedule"] }));
    const view = mountDashboard(fakeServices({ getWork: work }));
    expect(await view.findByText("Every card is hidden. Edit the board to show them again.")).toBeTruthy();
    expect(shownCards(view)).toEqual([]);
  });

  it("a role preset shows all its cards", async () => {
    window.localStorage.setItem("teroa.dashboard.board.v2", JSON.stringify({ roomScope: {}, widgetIds: ["schedule"], hiddenIds: ["schedule"] }));
    const view = mountDashboard(fakeServices({ getWork: work }));
    await view.findByText(/Every card is hidden/);
    act(() => void applyHomeBoardPreset("developer"));
    await waitUntil(() => expect(shownCards(view)).toEqual(["today-todos", "room-progress", "schedule", "focus-stats"]));
    expect(stored().hiddenIds).toBeUndefined();
  });
});

describe("dragging a card", () => {
  const board = { roomScope: { schedule: "r1" }, widgetIds: ["today-todos", "schedule", "quick-memo"] };
  const inside = (html: string, selector: string) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    return host.querySelector(selector);
  };

  it.each([
    [3, 0, false],
    [2.9, 2.9, true],
    [0, -4, true],
  ])("moved %s, %s px: started %s", (dx, dy, started) => {
    expect(dragHasStarted(dx, dy)).toBe(started);
  });

  it("a drop on another card takes its place, on the remove zone leaves the board, elsewhere changes nothing", () => {
    const onCard = dropTargetOf(inside('<li data-card="today-todos"><h2>x</h2></li>', "h2"));
    expect(onCard).toEqual({ kind: "card", cardId: "today-todos" });
    expect(boardAfterDrop(board, "quick-memo", onCard).widgetIds).toEqual(["quick-memo", "today-todos", "schedule"]);
    const onZone = dropTargetOf(inside('<div data-remove-zone=""><span>x</span></div>', "span"));
    expect(boardAfterDrop(board, "schedule", onZone)).toEqual({ roomScope: {}, widgetIds: ["today-todos", "quick-memo"] });
    expect(boardAfterDrop(board, "schedule", dropTargetOf(inside("<p>x</p>", "p")))).toBe(board);
    expect(boardAfterDrop(board, "schedule", { kind: "card", cardId: "schedule" })).toBe(board);
  });
});
