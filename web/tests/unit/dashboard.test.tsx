import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, waitFor } from "@testing-library/preact";
import { applyHomeBoardPreset } from "@/app-pages/dashboard/home-board";
import { chooseLocaleForPage } from "@/i18n/i18n-provider";
import { fakeServices, mountDashboard } from "./dashboard/dashboard-fixture";

beforeEach(() => {
  window.localStorage.clear();
  chooseLocaleForPage("en");
});
afterEach(() => cleanup());

const cards = (container: HTMLElement) => [...container.querySelectorAll("[data-card]")].map((card) => card.getAttribute("data-card"));
const stored = () => JSON.parse(window.localStorage.getItem("teroa.dashboard.board.v2") ?? "null");
const mount = () => mountDashboard(fakeServices());

describe("the home dashboard", () => {
  it("shows the stored board and stores every change", async () => {
    window.localStorage.setItem("teroa.dashboard.board.v2", JSON.stringify({ roomScope: {}, widgetIds: ["schedule", "weather", "quick-memo", "schedule"] }));
    const view = mount();
    await waitFor(() => expect(cards(view.container)).toEqual(["schedule", "quick-memo"]));
    fireEvent.click(view.getByRole("button", { name: "Edit board" }));
    fireEvent.click(view.getByRole("button", { name: "Move Quick notes earlier" }));
    expect(cards(view.container)).toEqual(["quick-memo", "schedule"]);
    fireEvent.click(view.getByRole("button", { name: "Add Notifications" }));
    fireEvent.click(view.getByRole("button", { name: "Remove This week's schedule" }));
    expect(cards(view.container)).toEqual(["quick-memo", "notifications"]);
    expect(stored()).toEqual({ roomScope: {}, widgetIds: ["quick-memo", "notifications"] });
  });

  it("takes a role preset applied while it is open", async () => {
    const view = mount();
    await waitFor(() => expect(cards(view.container)).toHaveLength(8));
    act(() => void applyHomeBoardPreset("designer"));
    expect(cards(view.container)).toEqual(["today-todos", "recent-resources", "schedule", "quick-memo"]);
  });
});
