import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { markedParts } from "@/app-pages/resources/LocalFilesPanel";
import { ResourcesPage, resourcesAddress } from "@/app-pages/resources/ResourcesPage";
import type { ResourceServices } from "@/app-pages/resources/resource-services";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";
import { DATA_CHANGED_EVENT } from "@/shell/bridge/page-events";
import { fakeServices } from "./fake-services";

beforeEach(() => chooseLocaleForPage("en"));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const mount = (services: ResourceServices, props: { roomScoped?: boolean; search?: string } = {}) =>
  render(
    <I18nProvider>
      <ResourcesPage services={services} search={props.search ?? ""} path="/app/resources" roomScoped={props.roomScoped} />
    </I18nProvider>,
  );

describe("a folder hit's line", () => {
  it.each([
    ["...The [zebra] cros...", [["...The ", false], ["zebra", true], [" cros...", false]]],
    ["[a] and [b]", [["a", true], [" and ", false], ["b", true]]],
    ["no marks [here", [["no marks [here", false]]],
  ])("%j", (text, expected) => {
    expect(markedParts(text).map((part) => [part.text, part.marked])).toEqual(expected);
  });
});

describe("the resource board's address", () => {
  it.each([
    ["?roomId=r%201&resourceId=x", true, "/app/project-room-resources", { roomId: "r 1", resourceId: "x" }],
    ["", true, "/app/project-rooms/r%202/resources", { roomId: "r 2", resourceId: null }],
    ["?roomId=r1", false, "/app/resources", { roomId: null, resourceId: null }],
    ["?resourceId=%20", false, "/app/resources", { roomId: null, resourceId: null }],
  ])("%s (room board %s, %s)", (search, roomScoped, path, expected) => {
    expect(resourcesAddress(search, roomScoped, path)).toEqual(expected);
  });
});

describe("the resource board", () => {
  it("uploads a room's file shared with the room and announces it", async () => {
    const services = fakeServices();
    const announced: string[] = [];
    const listen = (event: Event) => announced.push((event as CustomEvent).detail.domain);
    window.addEventListener(DATA_CHANGED_EVENT, listen);
    const view = mount(services, { roomScoped: true, search: "?roomId=room-9" });
    await view.findByRole("button", { name: "contract.pdf" });
    expect(services.listResources).toHaveBeenCalledWith("room-9");
    const file = new File(["x"], "scope.md", { type: "text/markdown" });
    const input = view.container.querySelector("input[type=file]") as HTMLInputElement;
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    fireEvent.change(input);
    await vi.waitFor(() => expect(services.upload).toHaveBeenCalledTimes(1));
    const form = (services.upload as ReturnType<typeof vi.fn>).mock.calls[0][0] as FormData;
    expect(Object.fromEntries([...form.entries()].filter(([key]) => key !== "file"))).toEqual({
      title: "scope.md",
      kind: "FILE",
      visibility: "ROOM_SHARED",
      roomId: "room-9",
    });
    await vi.waitFor(() => expect(announced).toContain("resource"));
    window.removeEventListener(DATA_CHANGED_EVENT, listen);
  });

  it("searches with the assistant in the personal scope and opens a hit's detail", async () => {
    const services = fakeServices();
    const view = mount(services);
    await view.findByRole("button", { name: "contract.pdf" });
    fireEvent.input(view.getByRole("searchbox", { name: "What to find" }), { target: { value: " delivery " } });
    fireEvent.click(view.getByRole("button", { name: "Search" }));
    const results = await view.findByRole("list", { name: "AI search results" });
    expect(services.search).toHaveBeenCalledWith({ query: "delivery", roomId: null, scope: "PERSONAL", topK: 5 });
    expect(results.textContent).toContain("delivery in May");
    fireEvent.click(results.querySelector("button")!);
    expect(await view.findByText("The main contract.")).toBeTruthy();
  });

  it("shows the analysis running, and reloads and announces once the job is given up on", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const services = fakeServices();
    const announced: string[] = [];
    const listen = (event: Event) => announced.push((event as CustomEvent).detail.domain);
    window.addEventListener(DATA_CHANGED_EVENT, listen);
    const view = mount(services);
    fireEvent.click(await view.findByRole("button", { name: "Analyze contract.pdf" }));
    await vi.waitFor(() => expect(view.getByRole("button", { name: "Analyze contract.pdf" }).textContent).toBe("Analyzing"));
    expect((services.analyze as ReturnType<typeof vi.fn>).mock.calls[0][0]).toBe("res-1");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    await vi.waitFor(() => expect(announced).toEqual(expect.arrayContaining(["resource", "agent"])));
    expect(services.getJob).toHaveBeenCalledTimes(24);
    expect(services.listResources).toHaveBeenCalledTimes(2);
    window.removeEventListener(DATA_CHANGED_EVENT, listen);
  });

  it("inside the shell finds a folder's file by a word in it and previews it", async () => {
    const services = fakeServices({ inShell: true });
    const view = mount(services);
    const box = await view.findByRole("searchbox", { name: "Word to find in folder files" });
    fireEvent.input(box, { target: { value: "zebra" } });
    fireEvent.click(view.getByRole("button", { name: "Search folders" }));
    const results = await view.findByRole("list", { name: "Folder search results" });
    expect(services.searchLocalFiles).toHaveBeenCalledWith("zebra", true);
    expect(results.textContent).toContain("...the zebra budget");
    expect(results.querySelector("mark")?.textContent).toBe("zebra");
    fireEvent.click(view.getByRole("button", { name: "Preview minutes.txt" }));
    expect(await view.findByText("Minutes: the zebra budget was agreed.")).toBeTruthy();
  });

  it("without the folder consent offers no folder search and says why", async () => {
    const services = fakeServices({ inShell: true, folderConsent: vi.fn(async () => false) });
    const view = mount(services);
    expect(await view.findByText(/allow local folders in the privacy tab/)).toBeTruthy();
    expect(view.queryByRole("searchbox", { name: "Word to find in folder files" })).toBeNull();
  });

  it("opens a resource named by the address with its versions and comments, and adds a comment", async () => {
    const services = fakeServices();
    const view = mount(services, { search: "?resourceId=res-1" });
    expect(await view.findByText("The main contract.")).toBeTruthy();
    expect(services.getResource).toHaveBeenCalledWith("res-1");
    expect(await view.findByText(/contract-v2.pdf/)).toBeTruthy();
    expect(view.getByText("Check clause 4")).toBeTruthy();
    fireEvent.input(view.getByRole("textbox", { name: "New comment" }), { target: { value: " Agreed " } });
    fireEvent.click(view.getByRole("button", { name: "Comment" }));
    await vi.waitFor(() => expect(services.addComment).toHaveBeenCalledWith("res-1", "Agreed"));
    await vi.waitFor(() => expect(services.listComments).toHaveBeenCalledTimes(2));
  });

  it("a room's resource asks for a document draft with the room and the resource", async () => {
    const services = fakeServices();
    const view = mount(services, { roomScoped: true, search: "?roomId=room-9" });
    fireEvent.click(await view.findByRole("button", { name: "Draft a document from contract.pdf" }));
    await vi.waitFor(() => expect(services.draftDocument).toHaveBeenCalledTimes(1));
    const request = (services.draftDocument as ReturnType<typeof vi.fn>).mock.calls[0][0];
    expect(request).toMatchObject({ roomId: "room-9", sourceResourceIds: ["res-1"] });
    expect(request.instruction).toMatch(/draft document/);
  });

  it("an empty personal board links to the rooms and the Windows download", async () => {
    const services = fakeServices({ listResources: vi.fn(async () => []) });
    const view = mount(services);
    expect((await view.findByRole("link", { name: "Download for Windows" })).getAttribute("href")).toBe("/downloads/windows/Teroa-Windows-latest.exe");
    expect(view.getByText(/install the desktop app/)).toBeTruthy();
  });

  it("a room board without a room says so", () => {
    const view = mount(fakeServices(), { roomScoped: true, search: "?roomId=" });
    expect(view.getByRole("alert").textContent).toContain("which project room");
  });
});
