import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, within } from "@testing-library/preact";
import type { CalendarServices } from "@/app-pages/calendar/calendar-data";
import { CalendarPage } from "@/app-pages/calendar/CalendarPage";
import { CalendarReturnPanel } from "@/app-pages/calendar/CalendarReturnPanel";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { clearActiveProjectRoomId } from "@/startup/active-project-room";
import { waitUntil } from "../wait";

const today = new Date(2026, 11, 16, 9, 0);
const meeting = { id: "s1", title: "Team meeting", startsAt: new Date(2026, 11, 16, 14, 0).toISOString(), endsAt: new Date(2026, 11, 16, 15, 0).toISOString() };

function fakeServices(overrides: Partial<Record<keyof CalendarServices, unknown>> = {}) {
  const answers: Record<string, unknown> = {
    listRooms: [{ id: "r1", name: "Harbour" }],
    listSchedules: { items: [meeting] },
    listRoomEvents: [],
    getConnection: { status: "NOT_CONNECTED" },
    listGroups: [],
    listGoogleCalendars: [{ id: "primary" }],
    pull: { schedules: [] },
    push: { schedules: [] },
    connect: null,
    disconnect: null,
    createSchedule: { id: "s2" },
    updateSchedule: null,
    removeSchedule: null,
    updateEvent: null,
    removeEvent: null,
    ...overrides,
  };
  return Object.fromEntries(
    Object.entries(answers).map(([name, answer]) => [name, vi.fn(async () => (answer instanceof Error ? Promise.reject(answer) : answer))]),
  ) as unknown as CalendarServices & Record<keyof CalendarServices, ReturnType<typeof vi.fn>>;
}

const mount = (services: CalendarServices) =>
  render(
    <I18nProvider>
      <CalendarPage services={services} limitMs={null} today={() => today} />
    </I18nProvider>,
  );

beforeEach(() => {
  chooseLocaleForPage("en");
  clearActiveProjectRoomId();
  window.history.replaceState(null, "", "/app/calendar");
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the calendar page", () => {
  it("loads the month of the shown room with its events, and lists the chosen day", async () => {
    window.history.replaceState(null, "", "/app/calendar?roomId=r1");
    const services = fakeServices({ listRoomEvents: { items: [{ id: "e1", title: "Contract signed", occurredAt: new Date(2026, 11, 16, 8, 0).toISOString() }] } });
    const view = mount(services);
    const day = (await view.findByText("Team meeting")).closest("section") as HTMLElement;
    expect(within(day).getByText("Contract signed")).toBeTruthy();
    expect(services.listSchedules).toHaveBeenCalledWith({ from: new Date(2026, 11, 1).toISOString(), to: new Date(2026, 11, 31, 23, 59, 59, 999).toISOString() }, "r1");
    expect(services.listRoomEvents).toHaveBeenCalledWith("r1");
    expect(view.getByRole("button", { name: /December 16.*2 events/ }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(view.getByRole("button", { name: "Next month" }));
    await waitUntil(() => expect(services.listSchedules).toHaveBeenLastCalledWith({ from: new Date(2027, 0, 1).toISOString(), to: new Date(2027, 0, 31, 23, 59, 59, 999).toISOString() }, "r1"));
  });

  it("signs out on 401 and keeps the shown events when a quiet reload fails", async () => {
    const signedOut = mount(fakeServices({ listSchedules: Object.assign(new Error("no"), { status: 401 }) }));
    expect((await signedOut.findByRole("link", { name: "Log in" })).getAttribute("href")).toBe("/login");
    cleanup();
    const services = fakeServices();
    const view = mount(services);
    await view.findByText("Team meeting");
    services.listSchedules.mockRejectedValue(new Error("down"));
    act(() => void window.dispatchEvent(new CustomEvent("teroa:data-changed", { detail: { domain: "schedule", source: "widget" } })));
    await view.findByText("Couldn't refresh the schedule; showing what was loaded before.");
    expect(view.getByText("Team meeting")).toBeTruthy();
  });

  it("syncs with Google once on its own when connected, and not again within five minutes of focus", async () => {
    vi.useFakeTimers({ now: today });
    const services = fakeServices({ getConnection: { status: "ACTIVE", email: "me@example.com" }, pull: { schedules: [{ id: "g9", title: "From Google", startsAt: new Date(2026, 11, 16, 16, 0).toISOString() }] } });
    const view = mount(services);
    await vi.advanceTimersByTimeAsync(600);
    expect(services.pull).toHaveBeenCalledTimes(1);
    expect(services.pull).toHaveBeenCalledWith(expect.objectContaining({ from: new Date(2026, 11, 1).toISOString() }), ["primary"]);
    expect(services.push).toHaveBeenCalledTimes(1);
    expect(view.getByText("From Google")).toBeTruthy();

    // Focus a minute later and four minutes later: quiet reloads, but the sync waits.
    for (const wait of [61_000, 180_000]) {
      await vi.advanceTimersByTimeAsync(wait);
      act(() => void window.dispatchEvent(new Event("focus")));
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(services.listSchedules).toHaveBeenCalledTimes(3);
    expect(services.pull).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(60_000);
    act(() => void window.dispatchEvent(new Event("focus")));
    await vi.advanceTimersByTimeAsync(10);
    expect(services.pull).toHaveBeenCalledTimes(2);
  });

  it("the sync button pulls and pushes at once and tells the counts", async () => {
    const services = fakeServices({ getConnection: { status: "ACTIVE", email: "me@example.com" }, pull: { count: 2 }, push: { count: 1 } });
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Sync now" }));
    await view.findByText("Synced: 2 pulled, 1 pushed.");
  });

  it("the editor needs a title, then posts the new schedule and announces it", async () => {
    const services = fakeServices();
    const announced = vi.fn();
    window.addEventListener("teroa:data-changed", announced);
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Add event" }));
    const dialog = view.getByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect((await within(dialog).findByRole("alert")).textContent).toBe("Give the event a title.");
    fireEvent.input(within(dialog).getByRole("textbox", { name: "Title" }), { target: { value: "Dentist" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitUntil(() => expect(view.queryByRole("dialog")).toBeNull());
    expect(services.createSchedule).toHaveBeenCalledWith({
      allDay: false,
      endsAt: new Date(2026, 11, 16, 11, 0).toISOString(),
      roomId: null,
      startsAt: new Date(2026, 11, 16, 10, 30).toISOString(),
      title: "Dentist",
    });
    expect(announced.mock.calls.map(([event]) => (event as CustomEvent).detail)).toContainEqual({ domain: "schedule", source: "calendar-page" });
    window.removeEventListener("teroa:data-changed", announced);
  });

  it("a refused delete says why", async () => {
    const services = fakeServices({ removeSchedule: Object.assign(new Error("no"), { status: 403 }) });
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Delete event: Team meeting" }));
    await view.findByText("You don't have permission to change this event.");
  });
});

describe("the Google Calendar return page", () => {
  const mountReturn = (search: string, callback = vi.fn(async () => null)) => {
    const leave = vi.fn();
    const view = render(
      <I18nProvider>
        <CalendarReturnPanel search={search} origin="https://app.example" callback={callback} leave={leave} />
      </I18nProvider>,
    );
    return { view, leave, callback };
  };

  it("hands the code to the service and goes back to the calendar", async () => {
    const { view, leave, callback } = mountReturn("?code=c1&state=s");
    await view.findByText("Connected. Taking you back to the calendar.");
    expect(callback).toHaveBeenCalledWith({ code: "c1", redirectUri: "https://app.example/calendar/google/callback" });
    expect(leave).toHaveBeenCalledWith("/app/calendar");
  });

  it.each([
    ["without a code", "?error=access_denied", undefined, "No connection code was returned from Google."],
    ["when the service refuses", "?code=c1", vi.fn(async () => Promise.reject(new Error("bad"))), "Connecting Google Calendar failed. Please try again."],
  ])("fails %s", async (_, search, callback, text) => {
    const { view, leave } = mountReturn(search, callback);
    await view.findByText(text);
    expect(leave).not.toHaveBeenCalled();
  });
});
