import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, waitFor } from "@testing-library/preact";
import { NewRoomPage } from "@/app-pages/rooms/NewRoomPage";
import type { NewRoomServices } from "@/app-pages/rooms/new-room";
import { I18nProvider, chooseLocaleForPage } from "@/i18n/i18n-provider";

beforeEach(() => chooseLocaleForPage("en"));
afterEach(() => cleanup());

function mount(services: Partial<NewRoomServices>) {
  const given: NewRoomServices = {
    createProjectRoom: vi.fn(async () => ({ id: "room-5" })),
    uploadRoomResource: vi.fn(async () => null),
    reviewContractDocuments: vi.fn(async () => null),
    announce: vi.fn(),
    inShell: false,
    ...services,
  };
  const navigate = vi.fn();
  const view = render(
    <I18nProvider>
      <NewRoomPage services={given} navigate={navigate} />
    </I18nProvider>,
  );
  return { view, given, navigate };
}

const choose = (input: HTMLElement, files: File[]) => {
  Object.defineProperty(input, "files", { value: files, configurable: true });
  fireEvent.change(input);
};

describe("the new project room page", () => {
  it("names the room after the first file and reports the uploads that failed", async () => {
    const { view, given, navigate } = mount({
      uploadRoomResource: vi.fn(async (_: string, file: File) => (file.name.startsWith("bad") ? Promise.reject(new Error("x")) : null)),
    });
    const fileInput = view.container.querySelector('input[type="file"]') as HTMLElement;
    choose(fileInput, [new File(["x"], "Harbour_site_contract.pdf"), new File(["x"], "bad.pdf"), new File(["x"], "bad2.pdf")]);
    const name = view.getByRole("textbox", { name: "Room name" }) as HTMLInputElement;
    expect(name.value).toBe("Harbour site contract");
    fireEvent.input(view.getByRole("textbox", { name: "Contract amount" }), { target: { value: "1,200,000" } });
    fireEvent.click(view.getByRole("button", { name: "Create" }));
    await waitFor(() => expect(navigate).toHaveBeenCalledWith("/app/project-rooms/room-5/resources"));
    expect(given.createProjectRoom).toHaveBeenCalledWith({
      clientName: null,
      contractAmount: 1200000,
      name: "Harbour site contract",
      paymentDueDate: null,
      paymentStatus: "PENDING",
    });
    expect(view.getByRole("alert").textContent).toBe("2 files couldn't be uploaded. Upload them again from the resources page.");
  });

  it("keeps what was typed when the service refuses", async () => {
    const { view, navigate } = mount({ createProjectRoom: vi.fn(async () => Promise.reject(Object.assign(new Error("no"), { status: 401 }))) });
    fireEvent.input(view.getByRole("textbox", { name: "Room name" }), { target: { value: "Kept" } });
    fireEvent.click(view.getByRole("button", { name: "Create" }));
    expect((await view.findByRole("alert")).textContent).toContain("sign-in has expired");
    expect((view.getByRole("textbox", { name: "Room name" }) as HTMLInputElement).value).toBe("Kept");
    expect(navigate).not.toHaveBeenCalled();
  });
});
