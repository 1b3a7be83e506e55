import { describe, expect, it, vi } from "vitest";
import { newRoomRequest, parseContractAmount, roomNameFromFile, submitNewRoom, type NewRoomServices } from "@/app-pages/rooms/new-room";

const blank = { name: "Harbour", clientName: "", contractAmount: "", paymentDueDate: "", files: [] as File[] };

function services(overrides: Partial<NewRoomServices> = {}): NewRoomServices {
  return {
    createProjectRoom: vi.fn(async () => ({ id: "room-5" })),
    uploadRoomResource: vi.fn(async () => null),
    reviewContractDocuments: vi.fn(async () => null),
    announce: vi.fn(),
    inShell: true,
    ...overrides,
  };
}

describe("the new room form", () => {
  it.each([
    ["1,200,000", 1200000],
    [" 3500 ", 3500],
    ["", null],
    ["12abc", null],
    [",", null],
  ])("the amount %j is %j", (text, expected) => {
    expect(parseContractAmount(text)).toBe(expected);
  });

  it.each([
    ["Site_plan_v2.pdf", "Site plan v2"],
    ["계약서.final.docx", "계약서.final"],
    ["README", "README"],
  ])("a first file %s names the room %s", (fileName, expected) => {
    expect(roomNameFromFile(fileName)).toBe(expected);
  });

  it.each([
    [{ contractAmount: "1,200,000" }, { contractAmount: 1200000, paymentDueDate: null, paymentStatus: "PENDING" }],
    [{ paymentDueDate: "2027-01-31" }, { contractAmount: null, paymentDueDate: "2027-01-31", paymentStatus: "PENDING" }],
    [{}, { contractAmount: null, paymentDueDate: null, paymentStatus: "NOT_RECORDED" }],
  ])("payment fields %j", (given, expected) => {
    expect(newRoomRequest({ ...blank, clientName: "  ", ...given })).toEqual({ clientName: null, name: "Harbour", ...expected });
  });
});

describe("creating the room", () => {
  it("without files goes to the work page", async () => {
    const given = services();
    expect(await submitNewRoom(given, blank)).toEqual({ kind: "created", address: "/app/project-room-work?roomId=room-5", failedUploads: 0 });
    expect(given.announce).toHaveBeenCalledWith("project-room");
    expect(given.uploadRoomResource).not.toHaveBeenCalled();
  });

  it("uploads every file, asks for the contract review when one arrived, and counts the failures", async () => {
    const given = services({
      uploadRoomResource: vi.fn(async (_: string, file: File) => (file.name === "bad.pdf" ? Promise.reject(new Error("x")) : null)),
    });
    const files = ["a.pdf", "bad.pdf"].map((name) => new File(["x"], name));
    expect(await submitNewRoom(given, { ...blank, files })).toEqual({
      kind: "created",
      address: "/app/project-room-resources?roomId=room-5",
      failedUploads: 1,
    });
    expect(given.reviewContractDocuments).toHaveBeenCalledWith("room-5");
    expect(given.announce).toHaveBeenCalledWith("resource");
  });

  it("asks for no review when every upload failed", async () => {
    const given = services({ uploadRoomResource: vi.fn(async () => Promise.reject(new Error("x"))) });
    const outcome = await submitNewRoom(given, { ...blank, files: [new File(["x"], "a.pdf")] });
    expect(outcome).toMatchObject({ kind: "created", failedUploads: 1 });
    expect(given.reviewContractDocuments).not.toHaveBeenCalled();
  });

  it.each([
    ["a blank name", { name: "  " }, null, { kind: "invalid", messageKey: "room.new.errorNameRequired" }],
    ["a refused token", {}, 401, { kind: "failed", messageKey: "room.new.errorAuth" }],
    ["a server failure", {}, 500, { kind: "failed", messageKey: "room.new.errorCreate" }],
  ])("%s", async (_, given, status, expected) => {
    const failing = services({ createProjectRoom: vi.fn(async () => Promise.reject(Object.assign(new Error("no"), { status }))) });
    expect(await submitNewRoom(failing, { ...blank, ...given })).toEqual(expected);
    expect(failing.announce).not.toHaveBeenCalled();
  });
});
