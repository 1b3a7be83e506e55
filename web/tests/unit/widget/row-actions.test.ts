import { describe, expect, it, vi } from "vitest";
import { applyItemStates, serviceItemIds } from "@/widget/data/item-states";
import { changeRowItemState, EMPTY_DOWNLOAD_URL, handOffRow, resolveDownloadUrl } from "@/widget/data/row-actions";
import { getWidgetPreviewBubble, isServiceItemId, type WidgetBubbleRow } from "@/widget/data/types";

const UUID_A = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
const UUID_B = "6ba7b810-9dad-41d1-80b4-00c04fd430c8";

const bubbleWith = (ids: string[], extra: Partial<ReturnType<typeof getWidgetPreviewBubble>> = {}) => ({
  ...getWidgetPreviewBubble("memo"),
  rows: ids.map((id) => ({ id, label: id })),
  ...extra,
});

describe("item states", () => {
  it.each([
    ["confirmed leaves", { b: "CONFIRMED" }, ["a", "c"]],
    ["hidden leaves", { a: "HIDDEN" }, ["b", "c"]],
    ["snoozed leaves", { c: "SNOOZED" }, ["a", "b"]],
    ["pinned moves to the front", { c: "PINNED" }, ["c", "a", "b"]],
    ["two pinned keep their order", { c: "PINNED", b: "PINNED" }, ["b", "c", "a"]],
    ["a state for no row changes nothing", { z: "HIDDEN" }, ["a", "b", "c"]],
  ] as const)("%s", (_name, states, order) => {
    expect(applyItemStates(bubbleWith(["a", "b", "c"]), states).rows.map((row) => row.id)).toEqual(order);
  });

  it("removes a row from every list of the bubble and unpins on VISIBLE", () => {
    const bubble = bubbleWith(["a", "b"], { personalRows: [{ id: "b", label: "b" }], roomRows: [{ id: "a", label: "a", pinned: true }] });
    const next = applyItemStates(bubble, { b: "HIDDEN", a: "VISIBLE" });
    expect(next.rows).toEqual([{ id: "a", label: "a", pinned: false }]);
    expect(next.personalRows).toEqual([]);
    expect(next.roomRows![0].pinned).toBe(false);
  });

  it("asks only for ids in UUID form, once each", () => {
    const todo = { ...getWidgetPreviewBubble("todo"), rows: [{ id: UUID_A, label: "" }, { id: "task-1", label: "" }] };
    expect(serviceItemIds([todo, bubbleWith([UUID_A, UUID_B.toUpperCase()])])).toEqual([UUID_A, UUID_B.toUpperCase()]);
    expect(isServiceItemId("3f2504e0-4f89-61d3-9a0c-0305e82c3301")).toBe(false);
    expect(isServiceItemId("3f2504e0-4f89-11d3-7a0c-0305e82c3301")).toBe(false);
  });
});

function actionDeps() {
  const log: string[] = [];
  const request = vi.fn(async (method: string, path: string, options?: { body?: unknown }) => {
    log.push(`${method} ${path}${options?.body ? ` ${JSON.stringify(options.body)}` : ""}`);
    return null;
  });
  return {
    log,
    request,
    recordUsage: vi.fn(),
    announce: vi.fn((domain: string) => log.push(`announce ${domain}`)),
    applyLocally: vi.fn((id: string, state: string) => log.push(`apply ${id} ${state}`)),
  };
}

describe("changing a row's state", () => {
  it("marks a confirmed alert read before the row goes, and sends the state without waiting", async () => {
    const deps = actionDeps();
    await changeRowItemState(deps, "alert", { id: UUID_A, label: "n" }, "CONFIRMED");
    expect(deps.recordUsage).toHaveBeenCalledWith({ eventType: "item:confirmed", bubbleType: "alert", itemId: UUID_A, itemType: "TASK" });
    expect(deps.log).toEqual([
      `PATCH /api/notifications/${UUID_A}/read`,
      `PATCH /api/widget/items/${UUID_A}/state {"bubbleType":"ALERT","itemId":"${UUID_A}","itemType":"TASK","state":"CONFIRMED"}`,
      "announce notification",
      `apply ${UUID_A} CONFIRMED`,
    ]);
  });

  it("archives a hidden alert, and keeps the row when that fails", async () => {
    const deps = actionDeps();
    deps.request.mockRejectedValueOnce(new Error("offline"));
    await expect(changeRowItemState(deps, "alert", { id: "n-1", label: "n" }, "HIDDEN")).rejects.toThrow("offline");
    expect(deps.applyLocally).not.toHaveBeenCalled();
  });

  it("toggles a confirmed task at the service after its state, and announces it", async () => {
    const deps = actionDeps();
    const row: WidgetBubbleRow = { id: UUID_A, kind: "task", label: "t", checked: false };
    await changeRowItemState(deps, "todo", row, "CONFIRMED");
    expect(deps.log).toEqual([
      `PATCH /api/widget/items/${UUID_A}/state {"bubbleType":"TODO","itemId":"${UUID_A}","itemType":"TASK","state":"CONFIRMED"}`,
      `PATCH /api/tasks/${UUID_A} {"status":"DONE"}`,
      "announce todo",
      `apply ${UUID_A} CONFIRMED`,
    ]);
  });

  it("approves a confirmed suggestion", async () => {
    const deps = actionDeps();
    await changeRowItemState(deps, "agent", { id: UUID_B, kind: "agent", label: "s", stateId: UUID_A }, "CONFIRMED");
    expect(deps.log[0]).toContain(`/api/widget/items/${UUID_A}/state`);
    expect(deps.log[0]).toContain('"itemType":"NOTIFICATION"');
    expect(deps.log[1]).toBe(`PATCH /api/agent/suggestions/${UUID_B} {"action":"APPROVE"}`);
  });

  it("changes a row whose id is not in UUID form only locally", async () => {
    const deps = actionDeps();
    await changeRowItemState(deps, "todo", { id: "task-1", kind: "task", label: "t" }, "CONFIRMED");
    expect(deps.request).not.toHaveBeenCalled();
    expect(deps.log).toEqual(["apply task-1 CONFIRMED"]);
  });

  it("ends before the local change when the awaited state call fails", async () => {
    const deps = actionDeps();
    deps.request.mockRejectedValueOnce(new Error("refused"));
    await expect(changeRowItemState(deps, "memo", { id: UUID_A, kind: "memo", label: "m" }, "PINNED")).rejects.toThrow("refused");
    expect(deps.applyLocally).not.toHaveBeenCalled();
  });
});

describe("handing a row over", () => {
  const handoffDeps = (inShell: boolean) => ({
    inShell,
    currentRoomId: "r1",
    openChatWidget: vi.fn(async () => true),
    openMainWindowRoute: vi.fn(async () => null),
    openInBrowserTab: vi.fn(),
    recordUsage: vi.fn(),
  });

  it("opens the route in the main window and then records it", async () => {
    const deps = handoffDeps(true);
    await handOffRow(deps, "resource", { id: "x", kind: "resource", label: "", handoffUrl: " /app/resources?resourceId=x " });
    expect(deps.openMainWindowRoute).toHaveBeenCalledWith("/app/resources?resourceId=x");
    expect(deps.recordUsage).toHaveBeenCalledWith({ eventType: "handoff:open", bubbleType: "resource", itemId: "x", itemType: "NOTIFICATION" });
  });

  it("gives a chat route in the chat bubble to the chat widget, opens a tab outside the shell, and ignores a blank route", async () => {
    const inShell = handoffDeps(true);
    await handOffRow(inShell, "chat", { id: "m", label: "", handoffUrl: "/app/chat" });
    expect(inShell.openChatWidget).toHaveBeenCalledWith({ eventType: "handoff:message", roomId: "r1" });
    expect(inShell.openMainWindowRoute).not.toHaveBeenCalled();
    await handOffRow(inShell, "todo", { id: "t", label: "", handoffUrl: "  " });
    expect(inShell.openMainWindowRoute).not.toHaveBeenCalled();
    const browser = handoffDeps(false);
    await handOffRow(browser, "todo", { id: "t", label: "", handoffUrl: "/app" });
    expect(browser.openInBrowserTab).toHaveBeenCalledWith("/app");
  });
});

describe("the download address", () => {
  const base = "https://api.example.test";
  it.each([
    [{ downloadUrl: "https://files.example.test/a.pdf?sig=1" }, "https://files.example.test/a.pdf?sig=1"],
    [{ downloadUrl: "  ", url: "http://files.example.test/b" }, "http://files.example.test/b"],
    [{ url: "//cdn.example.test/c" }, "https://cdn.example.test/c"],
    [{ url: "/api/resources/1/file" }, "https://api.example.test/api/resources/1/file"],
    [{ url: "files/d.txt" }, "https://api.example.test/files/d.txt"],
    [{ url: "blob:https://app.example.test/3a5e" }, "blob:https://app.example.test/3a5e"],
    [{ url: "HTTPS://Files.Example.Test/E" }, "https://files.example.test/E"],
  ])("%j resolves to %s", (answer, expected) => {
    expect(resolveDownloadUrl(answer, base)).toBe(expected);
  });

  it.each([
    [{ downloadUrl: "javascript:alert(document.domain)" }],
    [{ url: "JavaScript:alert(1)" }],
    [{ url: "data:text/html,<script>alert(1)</script>" }],
    [{ url: "file:///etc/passwd" }],
    [{ url: "teroa://localhost/app" }],
    [{ url: "   " }],
    [{}],
    [null],
  ])("refuses %j", (answer) => {
    expect(() => resolveDownloadUrl(answer, base)).toThrow(EMPTY_DOWNLOAD_URL);
  });
});
