import { describe, expect, it } from "vitest";
import { currentRoomOf, parseWidgetQuery, scopeFromRoomId } from "@/widget/query";
import { bubbleSettingsReport, nominalBubbleSize } from "@/widget/bubble-settings";

describe("the widget page's query", () => {
  it.each([
    ["", { bubble: "todo", mode: "DEFAULT", roomId: null, windowId: null, qaAllWidgets: false }],
    ["?bubble=bar", { bubble: "bar", mode: "DEFAULT" }],
    ["?bubble=menu&mode=GHOST", { bubble: "menu", mode: "GHOST" }],
    ["?bubble=alert&mode=MINIMIZED&windowId=alert-2", { bubble: "alert", mode: "MINIMIZED", windowId: "alert-2" }],
    ["?bubble=chat&mode=TRANSLUCENT&roomId=r1", { bubble: "chat", mode: "TRANSLUCENT", roomId: "r1" }],
    ["?bubble=calendar&mode=ghost", { bubble: "todo", mode: "DEFAULT" }],
    ["?bubble=Todo&mode=DEFAULT", { bubble: "todo", mode: "DEFAULT" }],
    ["?qaAllWidgets=1", { qaAllWidgets: true }],
    ["?qaAllWidgets=true", { qaAllWidgets: false }],
  ])("%s", (search, expected) => {
    expect(parseWidgetQuery(search)).toMatchObject(expected);
  });

  it("takes the room from the scope once one is set, else from the query", () => {
    const query = parseWidgetQuery("?roomId=from-query");
    expect(currentRoomOf(null, query)).toBe("from-query");
    expect(currentRoomOf(scopeFromRoomId("  r2 "), query)).toBe("r2");
    expect(currentRoomOf(scopeFromRoomId("   "), query)).toBeNull();
    expect(scopeFromRoomId(undefined)).toEqual({ mode: "PERSONAL", selectedRoomId: null });
  });
});

describe("the bubble settings report", () => {
  it("leaves out the position of an unplaced window and keeps a placed one", () => {
    const unplaced = bubbleSettingsReport("memo", "DEFAULT", { position: { x: -2147483648, y: -2147483648 } });
    expect(unplaced).toEqual({
      bubbles: [{ bubbleType: "MEMO", enabled: true, ghostMode: false, minimized: false, opacity: 1, width: 352, height: 364 }],
    });
    const placed = bubbleSettingsReport("todo", "GHOST", { position: { x: -40, y: 120 } });
    expect(placed!.bubbles[0]).toMatchObject({ bubbleType: "TODO", ghostMode: true, opacity: 0.62, width: 288, height: 300, x: -40, y: 120 });
    expect(bubbleSettingsReport("resource", "TRANSLUCENT", null)!.bubbles[0]).toMatchObject({ opacity: 0.72, width: 368, height: 374 });
  });

  it("reports nothing for the bar or the menu", () => {
    expect(bubbleSettingsReport("bar", "DEFAULT", null)).toBeNull();
    expect(bubbleSettingsReport("menu", "DEFAULT", null)).toBeNull();
  });

  it.each([
    ["timer", "MINIMIZED", 208, 92],
    ["timer", "GHOST", 300, 232],
    ["alert", "GHOST", 212, 212],
    ["chat", "DEFAULT", 380, 464],
    ["agent", "TRANSLUCENT", 376, 464],
    ["schedule", "DEFAULT", 368, 384],
  ] as const)("%s in %s is %i by %i", (type, mode, width, height) => {
    expect(nominalBubbleSize(type, mode)).toEqual({ width, height });
  });
});
