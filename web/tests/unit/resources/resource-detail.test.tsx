import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, within } from "@testing-library/preact";
import { ResourcesPage } from "@/app-pages/resources/ResourcesPage";
import type { ResourceServices } from "@/app-pages/resources/resource-services";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { DATA_CHANGED_EVENT } from "@/shell/bridge/page-events";
import { fakeServices, ready } from "./fake-services";

beforeEach(() => chooseLocaleForPage("en"));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const failure = (status: number, message: string) => Object.assign(new Error(message), { status });

const mount = (services: ResourceServices, search = "?resourceId=res-1", roomScoped = false) =>
  render(
    <I18nProvider>
      <ResourcesPage services={services} search={search} path={roomScoped ? "/app/project-room-resources" : "/app/resources"} roomScoped={roomScoped} />
    </I18nProvider>,
  );

const section = (view: ReturnType<typeof mount>, name: string) => within(view.getByRole("region", { name }));

describe("a resource's summary", () => {
  const record = (summary: string | null) => vi.fn(async (id: string) => ({ id, title: "contract.pdf", summary }));

  it.each([
    ["the service's summary, over the record's", { summary: "  Delivery in May, paid in June. " }, "The main contract.", "Delivery in May, paid in June."],
    ["a bare text answer", "Signed by both sides.", null, "Signed by both sides."],
    ["an empty answer, the record's summary", { summary: "  " }, "The main contract.", "The main contract."],
    ["no answer, the record's summary", null, "The main contract.", "The main contract."],
    ["an empty answer without a record's summary, the empty text", { summary: "" }, null, "No summary of this resource yet."],
  ])("shows %s", async (_name, answer, recordSummary, shown) => {
    const services = fakeServices({ getResource: record(recordSummary), getSummary: vi.fn(async () => answer) });
    const view = mount(services);
    await vi.waitFor(() => expect(section(view, "Summary").getByText(shown, { exact: false })).toBeTruthy());
    expect(services.getSummary).toHaveBeenCalledWith("res-1");
    if (answer && recordSummary && shown !== recordSummary) expect(view.queryByText(recordSummary)).toBeNull();
    expect(section(view, "Summary").queryByRole("alert")).toBeNull();
  });

  it.each([
    ["with the record's summary", "The main contract.", "The main contract."],
    ["without one", null, "No summary of this resource yet."],
  ])("a 404 is no summary yet, %s", async (_name, recordSummary, shown) => {
    const services = fakeServices({ getResource: record(recordSummary), getSummary: vi.fn(async () => Promise.reject(failure(404, "Not found"))) });
    const view = mount(services);
    await vi.waitFor(() => expect(section(view, "Summary").getByText(shown, { exact: false })).toBeTruthy());
    expect(view.queryByRole("alert")).toBeNull();
  });

  it("a failed read shows its own message and retry, not the record's summary, and the other parts stay", async () => {
    const getSummary = vi.fn().mockRejectedValueOnce(failure(503, "Summaries are paused")).mockResolvedValue({ summary: "Second try." });
    const services = fakeServices({ getSummary, getAiDocument: vi.fn(async () => ({ content: "Delivery is due in May." })) });
    const view = mount(services);
    const summaryPart = () => section(view, "Summary");
    await vi.waitFor(() => expect(summaryPart().getByRole("alert").textContent).toContain("Summaries are paused"));
    expect(view.queryByText("The main contract.")).toBeNull();
    expect(await view.findByText("Delivery is due in May.")).toBeTruthy();
    fireEvent.click(summaryPart().getByRole("button", { name: "Try again" }));
    expect(await summaryPart().findByText("Second try.")).toBeTruthy();
    expect(getSummary).toHaveBeenCalledTimes(2);
  });

  it("a 401 asks to sign in", async () => {
    const services = fakeServices({ getSummary: vi.fn(async () => Promise.reject(failure(401, "Sign-in needed"))) });
    const view = mount(services);
    await vi.waitFor(() => expect(section(view, "Summary").getByRole("link", { name: "Log in" }).getAttribute("href")).toBe("/login"));
    expect(view.queryByText("The main contract.")).toBeNull();
  });

  it("a board reload reads the summary again quietly and keeps it when that read fails", async () => {
    const getSummary = vi.fn().mockResolvedValueOnce({ summary: "Written by the service." }).mockRejectedValue(failure(500, "Service down"));
    // The related list changes with the reload: it is asked after the summary, so once it shows,
    // the summary's answer has been taken in too.
    const listRelated = vi.fn().mockResolvedValueOnce([]).mockResolvedValue([{ resourceId: "res-7", title: "estimate.xlsx" }]);
    const services = fakeServices({ getSummary, listRelated });
    const view = mount(services);
    expect(await view.findByText("Written by the service.")).toBeTruthy();
    expect(await view.findByText("No related resources found yet.")).toBeTruthy();
    act(() => {
      window.dispatchEvent(new CustomEvent(DATA_CHANGED_EVENT, { detail: { domain: "resource", source: "elsewhere" } }));
    });
    expect(await view.findByRole("button", { name: "Open related resource estimate.xlsx" })).toBeTruthy();
    expect(getSummary).toHaveBeenCalledTimes(2);
    expect(section(view, "Summary").getByText("Written by the service.")).toBeTruthy();
    expect(view.queryByText("Service down")).toBeNull();
  });
});

describe("a resource's AI document and related resources", () => {
  it("shows the document's text and sections, and the related resources, one of which opens", async () => {
    const services = fakeServices({
      getAiDocument: vi.fn(async () => ({
        title: "Contract brief",
        content: "Delivery is due in May.",
        sections: [{ heading: "Risks", body: "Late payment fee of 2%." }, { title: " ", content: "" }],
      })),
      listRelated: vi.fn(async () => [
        { resourceId: "res-7", title: "estimate.xlsx", reason: "Same client", score: 0.84 },
        { id: "res-1", title: "contract.pdf" },
        { title: "no id" },
      ]),
    });
    const view = mount(services);
    await view.findByText("Delivery is due in May.");
    const documentPart = section(view, "AI document");
    expect(documentPart.getByText("Contract brief")).toBeTruthy();
    expect(documentPart.getByRole("heading", { name: "Risks" })).toBeTruthy();
    expect(documentPart.getByText("Late payment fee of 2%.")).toBeTruthy();
    expect(documentPart.getAllByRole("heading")).toHaveLength(2);
    expect(services.getAiDocument).toHaveBeenCalledWith("res-1");

    const relatedPart = section(view, "Related resources");
    // The resource itself and an entry without an id are not offered.
    expect(relatedPart.getAllByRole("listitem")).toHaveLength(1);
    expect(relatedPart.getByText("84% related")).toBeTruthy();
    expect(relatedPart.getByText("Same client")).toBeTruthy();
    fireEvent.click(relatedPart.getByRole("button", { name: "Open related resource estimate.xlsx" }));
    await vi.waitFor(() => expect(services.getResource).toHaveBeenLastCalledWith("res-7"));
    await vi.waitFor(() => expect(services.listRelated).toHaveBeenLastCalledWith("res-7"));
  });

  it.each([
    ["no document", async () => null],
    ["a document without text", async () => ({ title: "Draft", content: "  ", sections: [] })],
    ["a 404", async () => Promise.reject(failure(404, "Not found"))],
  ])("%s shows the empty document, and no related resources the empty list", async (_name, getAiDocument) => {
    const services = fakeServices({ getAiDocument: vi.fn(getAiDocument), listRelated: vi.fn(async () => [{ resourceId: "res-1" }]) });
    const view = mount(services);
    expect(await view.findByText(/No AI document for this resource yet/)).toBeTruthy();
    expect(await view.findByText("No related resources found yet.")).toBeTruthy();
    expect(view.queryByRole("alert")).toBeNull();
  });

  it("a failed part shows its own message and retry, the other part stays; the retry loads again", async () => {
    const getAiDocument = vi.fn().mockRejectedValueOnce(failure(500, "Failed to fetch")).mockResolvedValue({ content: "Second try." });
    const services = fakeServices({
      getAiDocument,
      listRelated: vi.fn(async () => [{ resourceId: "res-7", title: "estimate.xlsx" }]),
    });
    const view = mount(services);
    const documentPart = () => section(view, "AI document");
    await vi.waitFor(() => expect(documentPart().getByRole("alert").textContent).toContain("The AI document couldn't be loaded."));
    expect(await view.findByRole("button", { name: "Open related resource estimate.xlsx" })).toBeTruthy();
    fireEvent.click(documentPart().getByRole("button", { name: "Try again" }));
    expect(await view.findByText("Second try.")).toBeTruthy();
    expect(getAiDocument).toHaveBeenCalledTimes(2);
  });

  it("the open detail reloads its document when the board reloads, and keeps it when that reload fails", async () => {
    const getAiDocument = vi
      .fn()
      .mockResolvedValueOnce(null)
      .mockResolvedValueOnce({ content: "Written after the analysis." })
      .mockRejectedValue(failure(500, "Service down"));
    // The related list changes with the last reload: it is asked after the document, so once it
    // shows, the document's answer has been taken in too.
    const listRelated = vi.fn().mockResolvedValueOnce([]).mockResolvedValueOnce([]).mockResolvedValue([{ resourceId: "res-7", title: "estimate.xlsx" }]);
    const services = fakeServices({ getAiDocument, listRelated, getJob: vi.fn(async () => ({ status: "SUCCEEDED" })) });
    const view = mount(services);
    expect(await view.findByText(/No AI document for this resource yet/)).toBeTruthy();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fireEvent.click(view.getByRole("button", { name: "Analyze contract.pdf" }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_500);
    });
    expect(await view.findByText("Written after the analysis.")).toBeTruthy();
    // Another part of the program announces a resource change: the quiet reload fails.
    act(() => {
      window.dispatchEvent(new CustomEvent(DATA_CHANGED_EVENT, { detail: { domain: "resource", source: "elsewhere" } }));
    });
    expect(await view.findByRole("button", { name: "Open related resource estimate.xlsx" })).toBeTruthy();
    expect(getAiDocument).toHaveBeenCalledTimes(3);
    expect(view.getByText("Written after the analysis.")).toBeTruthy();
    expect(view.queryByText("Service down")).toBeNull();
  });

  it("a related list that fails with the service's words shows them; a 401 asks to sign in", async () => {
    const services = fakeServices({
      getAiDocument: vi.fn(async () => Promise.reject(failure(401, "Sign-in needed"))),
      listRelated: vi.fn(async () => Promise.reject(failure(503, "Search index is rebuilding"))),
    });
    const view = mount(services);
    await vi.waitFor(() => expect(section(view, "Related resources").getByRole("alert").textContent).toContain("Search index is rebuilding"));
    await vi.waitFor(() => expect(section(view, "AI document").getByRole("link", { name: "Log in" }).getAttribute("href")).toBe("/login"));
  });
});

describe("analysing a managed-folder file on this computer", () => {
  it("reads the file here instead of asking the service, follows the job it answers, and reloads", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const services = fakeServices({
      inShell: true,
      findLocalFile: vi.fn(async () => ready({ localFileId: "lf-4", name: "contract.pdf", path: "/home/u/Work/contract.pdf", resourceId: "res-1" })),
      getJob: vi.fn(async () => ({ status: "SUCCEEDED" })),
    });
    const announced: string[] = [];
    const listen = (event: Event) => announced.push((event as CustomEvent).detail.domain);
    window.addEventListener(DATA_CHANGED_EVENT, listen);
    const view = mount(services, "");
    fireEvent.click(await view.findByRole("button", { name: "Analyze contract.pdf" }));
    expect(await view.findByText(/Picked the key sentences of contract.pdf on this computer/)).toBeTruthy();
    expect(services.analyzeOnDevice).toHaveBeenCalledWith({ consentGranted: true, localFileId: "lf-4", resourceId: "res-1" });
    expect(services.analyze).not.toHaveBeenCalled();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2_500);
    });
    await vi.waitFor(() => expect(announced).toEqual(expect.arrayContaining(["resource", "agent"])));
    expect(services.getJob).toHaveBeenCalledWith("job-local");
    expect(services.listResources).toHaveBeenCalledTimes(2);
    window.removeEventListener(DATA_CHANGED_EVENT, listen);
  });

  it("a refused extraction is shown with its own words and the service is not asked instead", async () => {
    const services = fakeServices({
      inShell: true,
      findLocalFile: vi.fn(async () => ready({ localFileId: "lf-4", name: "contract.pdf" })),
      analyzeOnDevice: vi.fn(async () => ({
        status: "failed" as const,
        commandName: "extract_local_file_key_sentences",
        environment: "tauri" as const,
        message: "로컬 파일 중요 문장 추출 상태가 EMPTY입니다.",
        reason: "tauri_command_failed" as const,
      })),
    });
    const view = mount(services, "");
    fireEvent.click(await view.findByRole("button", { name: "Analyze contract.pdf" }));
    expect(await view.findByText("로컬 파일 중요 문장 추출 상태가 EMPTY입니다.")).toBeTruthy();
    expect(services.analyze).not.toHaveBeenCalled();
    // The button is free again for another try.
    await vi.waitFor(() => expect(view.getByRole("button", { name: "Analyze contract.pdf" }).textContent).toBe("Analyze"));
  });
});

describe("a room's assistant requests from a resource", () => {
  it.each([
    ["Make tasks from contract.pdf", "tasks"],
    ["Make a WBS from contract.pdf", "wbs"],
    ["Make questions to ask", "questions"],
  ])("%s asks with the room and the resource", async (button, kind) => {
    const services = fakeServices();
    const view = mount(services, "?roomId=room-9", true);
    fireEvent.click(await view.findByRole("button", { name: button }));
    await vi.waitFor(() => expect(services.generate).toHaveBeenCalledWith(kind, "room-9", "res-1"));
    expect(await view.findByRole("status")).toBeTruthy();
  });

  it("a failed request says so and the board stays", async () => {
    const services = fakeServices({ generate: vi.fn(async () => Promise.reject(new Error("Quota used up"))) });
    const view = mount(services, "?roomId=room-9", true);
    fireEvent.click(await view.findByRole("button", { name: "Make a WBS from contract.pdf" }));
    expect(await view.findByText("Quota used up")).toBeTruthy();
    expect(view.getByRole("button", { name: "contract.pdf" })).toBeTruthy();
  });

  it("the personal board offers none of the room's requests", async () => {
    const view = mount(fakeServices(), "");
    await view.findByRole("button", { name: "Analyze contract.pdf" });
    expect(view.queryByRole("button", { name: "Make tasks from contract.pdf" })).toBeNull();
    expect(view.queryByRole("button", { name: "Make questions to ask" })).toBeNull();
  });
});
