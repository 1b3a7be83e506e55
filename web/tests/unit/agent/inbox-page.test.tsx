import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, within } from "@testing-library/preact";
import { AgentInboxPage } from "@/app-pages/agent/AgentInboxPage";
import type { InboxServices } from "@/app-pages/agent/inbox-data";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { clearActiveProjectRoomId, getActiveProjectRoomId, seedActiveProjectRoomId } from "@/startup/active-project-room";
import { waitUntil } from "../wait";

const now = Date.parse("2026-12-16T12:00:00Z");
const refused = () => Object.assign(new Error("Sign-in needed"), { status: 401 });

function fakeServices(overrides: Partial<Record<keyof InboxServices, unknown>> = {}) {
  const answers: Record<string, unknown> = {
    listRooms: [{ id: "r1", name: "Harbour" }],
    listSuggestions: [],
    listDailySummaries: [],
    listGeneratedDocuments: [],
    listConfirmedRequirements: [],
    listContractReferences: [],
    listAiDocuments: [],
    reviewSuggestion: null,
    approveDailySummary: null,
    summarizeDay: { jobId: "job-1" },
    generateRequirements: { jobId: "job-2" },
    getJob: { status: "RUNNING" },
    listJobEvents: [],
    getGeneratedDocument: { title: "Notes", content: "Scope agreed" },
    exportGeneratedDocument: null,
    removeGeneratedDocument: null,
    ...overrides,
  };
  return Object.fromEntries(
    Object.entries(answers).map(([name, answer]) => [name, vi.fn(async (...args: unknown[]) => (typeof answer === "function" ? answer(...args) : answer instanceof Error ? Promise.reject(answer) : answer))]),
  ) as unknown as InboxServices & Record<keyof InboxServices, ReturnType<typeof vi.fn>>;
}

const mount = (services: InboxServices) =>
  render(
    <I18nProvider>
      <AgentInboxPage services={services} limitMs={null} now={() => now} />
    </I18nProvider>,
  );

beforeEach(() => {
  chooseLocaleForPage("en");
  clearActiveProjectRoomId();
  window.history.replaceState(null, "", "/app/agent");
});
afterEach(() => cleanup());

const draft = { id: "s1", suggestionType: "TASK", status: "DRAFT", payload: { title: "Write tests" }, createdAt: new Date(now - 5 * 60_000).toISOString() };

describe("the AI inbox", () => {
  it("shows the personal feed with times, and approving reloads, announces and says so", async () => {
    const services = fakeServices({ listSuggestions: (_room: unknown, status: string) => (status === "DRAFT" ? [draft] : []) });
    const announced = vi.fn();
    window.addEventListener("teroa:data-changed", announced);
    const view = mount(services);
    const item = (await view.findByText("Write tests")).closest("li") as HTMLElement;
    expect(within(item).getByText("5 min ago")).toBeTruthy();
    expect(services.listSuggestions).toHaveBeenCalledWith(null, "DRAFT");
    expect(services.listConfirmedRequirements).not.toHaveBeenCalled();
    fireEvent.click(within(item).getByRole("button", { name: "Approve: Write tests" }));
    await view.findByText("Approved.");
    expect(services.reviewSuggestion).toHaveBeenCalledWith("s1", "APPROVE");
    expect(announced.mock.calls.map(([event]) => (event as CustomEvent).detail)).toContainEqual({ domain: "agent", source: "agent-inbox" });
    await waitUntil(() => expect(services.listSuggestions.mock.calls.length).toBeGreaterThanOrEqual(4));
    window.removeEventListener("teroa:data-changed", announced);
  });

  it("a room from the address loads the room's lists and becomes the active room", async () => {
    window.history.replaceState(null, "", "/app/agent?roomId=r1");
    const services = fakeServices({ listConfirmedRequirements: [{ id: "c1", title: "Reports on Fridays" }] });
    const view = mount(services);
    await view.findByText("Showing suggestions for the project room Harbour.");
    expect(services.listConfirmedRequirements).toHaveBeenCalledWith("r1");
    expect(services.listGeneratedDocuments).toHaveBeenCalledWith("r1");
    await waitUntil(() => expect(getActiveProjectRoomId()).toBe("r1"));
    fireEvent.click(view.getByRole("button", { name: /^Applied/ }));
    await view.findByText("Reports on Fridays");
  });

  it("follows the active room the frame sets later, unless the address names a room", async () => {
    const services = fakeServices();
    const view = mount(services);
    await view.findByText("Showing suggestions for your own work.");
    act(() => seedActiveProjectRoomId("r1", "Harbour"));
    await view.findByText("Showing suggestions for the project room Harbour.");
    expect(services.listSuggestions).toHaveBeenCalledWith("r1", "DRAFT");
    cleanup();
    window.history.replaceState(null, "", "/app/agent?roomId=r2");
    const named = fakeServices({ listRooms: [{ id: "r1", name: "Harbour" }, { id: "r2", name: "Dock" }] });
    const other = mount(named);
    await other.findByText("Showing suggestions for the project room Dock.");
    act(() => seedActiveProjectRoomId("r1", "Harbour"));
    expect(named.listSuggestions.mock.calls.every(([roomId]) => roomId === "r2")).toBe(true);
  });

  it("takes the room the frame announced before the page mounted", async () => {
    window.dispatchEvent(new CustomEvent("teroa:active-project-room-change", { detail: { roomId: "r1", roomLabel: "Harbour" } }));
    const services = fakeServices();
    const view = mount(services);
    await view.findByText("Showing suggestions for the project room Harbour.");
    expect(services.listSuggestions.mock.calls.every(([roomId]) => roomId === "r1")).toBe(true);
  });

  it("counts a failed held list or room list as empty, but a refused one signs out", async () => {
    window.history.replaceState(null, "", "/app/agent?roomId=r1");
    const failing = fakeServices({
      listSuggestions: (_room: unknown, status: string) => (status === "HELD" ? Promise.reject(new Error("down")) : [draft]),
      listAiDocuments: new Error("down"),
    });
    const shown = mount(failing);
    await shown.findByText("Write tests");
    cleanup();
    const view = mount(fakeServices({ listContractReferences: refused() }));
    expect((await view.findByRole("link", { name: "Log in" })).getAttribute("href")).toBe("/login");
  });

  it("a failed main list is offline with a retry", async () => {
    const services = fakeServices({ listDailySummaries: new TypeError("Failed to fetch") });
    const view = mount(services);
    await view.findByText("The AI inbox could not be loaded.");
    services.listDailySummaries.mockResolvedValue([{ id: "d1", title: "Yesterday", status: "DRAFT" }]);
    fireEvent.click(view.getByRole("button", { name: "Try again" }));
    fireEvent.click(await view.findByRole("button", { name: "Approve: Yesterday" }));
    await waitUntil(() => expect(services.approveDailySummary).toHaveBeenCalledWith("d1"));
  });

  it("summarises today by the UTC date and watches the job", async () => {
    const services = fakeServices();
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Summarise today" }));
    await view.findByText(/Working on: Summarise today/);
    expect(services.summarizeDay).toHaveBeenCalledWith("2026-12-16");
  });

  it("opens a generated document in a reader and deletes it on the second press", async () => {
    const services = fakeServices({ listGeneratedDocuments: [{ id: "g1", title: "Notes", createdAt: new Date(now).toISOString() }] });
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: /^Documents/ }));
    fireEvent.click(await view.findByRole("button", { name: "Read document: Notes" }));
    const reader = await view.findByRole("dialog");
    await within(reader).findByText("Scope agreed");
    fireEvent.click(within(reader).getByRole("button", { name: "Delete" }));
    expect(services.removeGeneratedDocument).not.toHaveBeenCalled();
    fireEvent.click(within(reader).getByRole("button", { name: "Press again to delete" }));
    await waitUntil(() => expect(services.removeGeneratedDocument).toHaveBeenCalledWith("g1"));
    await waitUntil(() => expect(view.queryByRole("dialog")).toBeNull());
  });
});
