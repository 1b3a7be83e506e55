import { describe, expect, it, vi } from "vitest";
import { NAV_ITEMS, isNavItemCurrent, navItemHref } from "@/app-layout/navigation";
import { bellCount, inboxItems, shouldPlaySound, unreadInboxCount } from "@/app-layout/notification-inbox";
import { projectRoomRoute } from "@/app-layout/project-room-route";
import { addressAfterRoomChoice, roomIdFromAddress } from "@/app-layout/room-address";
import { contractDocumentType, createRoomWithDocuments } from "@/app-layout/room-create";
import { userInitials, userSecondaryLine } from "@/app-layout/user-display";
import { memberPageTitleKey } from "@/app-layout/member-pages";

const at = (address: string) => new URL(address, "http://localhost");

describe("project-room routes", () => {
  it.each([
    ["work", true, "/app/project-room-work?roomId=r%2F1"],
    ["chat", true, "/app/chat?mode=room&roomId=r%2F1"],
    ["resources", true, "/app/project-room-resources?roomId=r%2F1"],
    ["work", false, "/app/project-rooms/r%2F1/work"],
    ["chat", false, "/app/project-rooms/r%2F1/chat"],
    ["resources", false, "/app/project-rooms/r%2F1/resources"],
  ] as const)("%s inside the shell: %s", (tab, inShell, expected) => {
    expect(projectRoomRoute("r/1", tab, inShell)).toBe(expected);
  });
});

describe("navigation", () => {
  it("lists the six items in order", () => {
    expect(NAV_ITEMS.map((item) => item.tourId)).toEqual([
      "nav-calendar",
      "nav-project-rooms",
      "nav-resources",
      "nav-chat",
      "nav-agent",
      "nav-settings",
    ]);
  });

  it.each([
    ["/app/chat", "/app/chat", true],
    ["/app/chat", "/app/chat/", true],
    ["/app/chat", "/app/chatter", false],
    ["/app/resources", "/app/resources/x", true],
    ["/app/project-rooms", "/app/project-rooms/new", true],
    ["/app/project-rooms", "/app/project-rooms-archive", true],
    ["/app/settings", "/app", false],
  ])("%s is current on %s: %s", (item, path, expected) => {
    expect(isNavItemCurrent(item, path)).toBe(expected);
  });

  it("carries the shown room into the items that work on one room", () => {
    const hrefs = Object.fromEntries(NAV_ITEMS.map((item) => [item.path, navItemHref(item, "room 7", true)]));
    expect(hrefs).toEqual({
      "/app/calendar": "/app/calendar?roomId=room%207",
      "/app/project-rooms": "/app/project-room-work?roomId=room%207",
      "/app/resources": "/app/resources",
      "/app/chat": "/app/chat?roomId=room%207&mode=room",
      "/app/agent": "/app/agent?roomId=room%207",
      "/app/settings": "/app/settings",
    });
    expect(navItemHref(NAV_ITEMS[0], null, true)).toBe("/app/calendar");
  });

  it("titles the member pages by route", () => {
    expect(memberPageTitleKey("/app")).toBe("nav.home");
    expect(memberPageTitleKey("/app/project-rooms/new")).toBe("nav.projectRooms");
    expect(memberPageTitleKey("/app/project-room-resources")).toBe("nav.resources");
  });
});

describe("the room an address names", () => {
  it.each([
    ["/app/project-rooms/a%20b/work?roomId=c", "a b"],
    ["/app/project-rooms/new", null],
    ["/app/calendar?roomId=c", "c"],
    ["/app/calendar?roomId=", null],
    ["/app/chat", null],
  ])("%s names %s", (address, expected) => {
    expect(roomIdFromAddress(at(address))).toBe(expected);
  });

  it.each([
    ["/app/chat?mode=direct", null],
    ["/app/chat?mode=room&roomId=B", null],
    ["/app/chat", "/app/chat?mode=room&roomId=B"],
    ["/app/chat?mode=room&roomId=A", "/app/chat?mode=room&roomId=B"],
    ["/app/calendar?roomId=A&view=month", "/app/calendar?roomId=B&view=month"],
    ["/app/project-rooms/A/resources?resourceId=9#top", "/app/project-rooms/B/resources?resourceId=9#top"],
    ["/app/project-rooms/A", "/app/project-rooms/B"],
    ["/app/project-rooms/B/work", null],
    ["/app/resources", null],
    ["/app/calendar?roomId=B", null],
  ])("choosing B on %s moves to %s", (address, expected) => {
    expect(addressAfterRoomChoice(at(address), "B")).toBe(expected);
  });
});

describe("the bell", () => {
  it.each([
    [11, 2, 13],
    [120, 0, 99],
    [98, 5, 99],
    [0, 0, 0],
  ])("%i unread and %i invitations show %i", (unread, invitations, expected) => {
    expect(bellCount(unread, invitations)).toBe(expected);
  });

  it("counts only unread inbox items", () => {
    const items = [
      { id: "1", status: "UNREAD", sourceType: "AGENT" },
      { id: "2", status: "UNREAD", sourceType: "MESSAGE" },
      { id: "3", status: "UNREAD", sourceType: "VOICE_CALL_DECLINED" },
      { id: "4", status: "READ", sourceType: "RESOURCE" },
      { id: "5", status: "ARCHIVED", sourceType: "RESOURCE" },
      { id: "6", status: "UNREAD" },
    ];
    expect(inboxItems(items).map((item) => item.id)).toEqual(["1", "4", "6"]);
    expect(unreadInboxCount(items)).toBe(2);
    expect(unreadInboxCount(items, (item) => item.id !== "6")).toBe(1);
  });

  it("plays only on a rise after the first count", () => {
    expect([shouldPlaySound(null, 3), shouldPlaySound(3, 4), shouldPlaySound(4, 3), shouldPlaySound(3, 3)]).toEqual([
      false,
      true,
      false,
      false,
    ]);
  });
});

describe("the user's name", () => {
  it.each([
    ["Kim Mina", "KI"],
    ["김 민아", "김민"],
    ["a", "A"],
  ])("%s has the initials %s", (name, expected) => {
    expect(userInitials(name)).toBe(expected);
  });

  it("shows the e-mail, else the handle, else nothing of its own", () => {
    expect(userSecondaryLine({ email: "m@x.kr", teroaId: "mina" })).toBe("m@x.kr");
    expect(userSecondaryLine({ teroaId: "mina" })).toBe("@mina");
    expect(userSecondaryLine({})).toBeNull();
  });
});

describe("creating a room from the switcher", () => {
  it.each([
    ["Requirements_v2.PDF", "REQUIREMENT"],
    ["고객 요구사항.docx", "REQUIREMENT"],
    ["요건정의.md", "REQUIREMENT"],
    ["contract.pdf", "CONTRACT"],
  ])("%s is a %s document", (name, expected) => {
    expect(contractDocumentType(name)).toBe(expected);
  });

  it("creates the room, then uploads each file in turn and skips a failed one", async () => {
    const order: string[] = [];
    const services = {
      createProjectRoom: vi.fn(async () => {
        order.push("create");
        return { id: "room-9", name: "Site" };
      }),
      uploadContractDocument: vi.fn(async (_: string, file: File, type: string) => {
        order.push(`${file.name}:${type}`);
        if (file.name === "broken.pdf") throw new Error("upload failed");
      }),
    };
    const files = ["broken.pdf", "requirement.md", "contract.pdf"].map((name) => new File(["x"], name));
    const result = await createRoomWithDocuments(services, { name: "  Site ", clientName: " ", files });
    expect(services.createProjectRoom).toHaveBeenCalledWith({ clientName: null, name: "Site", paymentStatus: "NOT_RECORDED" });
    expect(order).toEqual(["create", "broken.pdf:CONTRACT", "requirement.md:REQUIREMENT", "contract.pdf:CONTRACT"]);
    expect(result).toEqual({ ok: true, room: { id: "room-9", name: "Site" }, failedUploads: 1 });
  });

  it("uploads nothing when the room can't be created", async () => {
    const services = {
      createProjectRoom: vi.fn(async () => Promise.reject(Object.assign(new Error("no"), { status: 500 }))),
      uploadContractDocument: vi.fn(),
    };
    const result = await createRoomWithDocuments(services, { name: "A", clientName: "Client", files: [new File(["x"], "a.pdf")] });
    expect(result.ok).toBe(false);
    expect(services.uploadContractDocument).not.toHaveBeenCalled();
  });
});
