import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeService, sessionFor, storeSession } from "./service-fixture";

type Modules = {
  client: typeof import("@/service/api-client");
  reads: typeof import("@/service/start-reads");
  history: typeof import("@/routing/history");
};

// A fresh document: its own client, its own start and its own history.
async function openDocument(): Promise<Modules> {
  vi.resetModules();
  const [client, reads, history] = await Promise.all([import("@/service/api-client"), import("@/service/start-reads"), import("@/routing/history")]);
  return { client, reads, history };
}

let service: ReturnType<typeof installFakeService>;
let rooms = 0;

beforeEach(() => {
  window.localStorage.clear();
  window.history.replaceState(null, "", "/app");
  service = installFakeService();
  rooms = 0;
  service.route("GET", "/api/project-rooms", () => ({ data: { items: [{ id: `room-${++rooms}` }] } }));
  service.route("PATCH", "/api/widget/context", () => ({ data: null }));
  service.route("POST", "/api/memos", () => ({ data: null }));
  storeSession(sessionFor(1));
});

const sentRooms = () => service.log.filter((request) => request.method === "GET" && request.path === "/api/project-rooms").length;

describe("the start's shared reads", () => {
  it("hand the first asker's answer to the other side once, as a copy; every later read asks the service", async () => {
    const { client, reads } = await openDocument();
    const read = () => client.apiRequest<{ items: { id: string }[] }>("/api/project-rooms");
    const framed = await reads.startRead("frame", "/api/project-rooms", read);
    const paged = await reads.startRead("page", "/api/project-rooms", read);
    expect(paged).toEqual({ items: [{ id: "room-1" }] });
    expect(paged).not.toBe(framed);
    expect(sentRooms()).toBe(1);
    // The page's refresh and the frame's next start read anew.
    await expect(reads.startRead("page", "/api/project-rooms", read)).resolves.toEqual({ items: [{ id: "room-2" }] });
    await expect(reads.startRead("frame", "/api/project-rooms", read)).resolves.toEqual({ items: [{ id: "room-3" }] });
    expect(sentRooms()).toBe(3);

    // The page may be the first to ask; its own later read is not given its own answer.
    const second = await openDocument();
    const again = () => second.client.apiRequest("/api/project-rooms");
    await second.reads.startRead("page", "/api/project-rooms", again);
    await expect(second.reads.startRead("page", "/api/project-rooms", again)).resolves.toEqual({ items: [{ id: "room-5" }] });
    await expect(second.reads.startRead("frame", "/api/project-rooms", again)).resolves.toEqual({ items: [{ id: "room-4" }] });
    expect(sentRooms()).toBe(5);
  });

  it("hand nothing over after a write, a move to another page or a change of caller; the start's room choice is no such write", async () => {
    const ends: Array<(modules: Modules) => Promise<unknown> | void> = [
      ({ client }) => client.apiRequest("/api/memos", { method: "POST", body: {} }),
      ({ history }) => {
        history.setClientRoutes((address) => address);
        history.navigate("/app/calendar");
      },
      () => storeSession(sessionFor(2)),
    ];
    for (const end of ends) {
      const modules = await openDocument();
      const read = () => modules.client.apiRequest("/api/project-rooms");
      const before = sentRooms();
      await modules.reads.startRead("frame", "/api/project-rooms", read);
      await end(modules);
      await modules.reads.startRead("page", "/api/project-rooms", read);
      expect(sentRooms() - before).toBe(2);
    }

    const { client, reads } = await openDocument();
    const read = () => client.apiRequest("/api/project-rooms");
    const before = sentRooms();
    await reads.startRead("frame", "/api/project-rooms", read);
    await client.apiRequest("/api/widget/context", { method: "PATCH", body: { selectedRoomId: "room-1" } });
    await reads.startRead("page", "/api/project-rooms", read);
    expect(sentRooms() - before).toBe(1);
  });

  it("hand the first answer to every other reader once: the page, the launch and the loops", async () => {
    const { client, reads } = await openDocument();
    const read = () => client.apiRequest<{ items: { id: string }[] }>("/api/project-rooms");
    const sides = ["frame", "page", "launch", "activity-capture", "folder-sync"] as const;
    const answers = await Promise.all(sides.map((side) => reads.startRead(side, "/api/project-rooms", read)));
    expect(answers).toEqual(sides.map(() => ({ items: [{ id: "room-1" }] })));
    expect(new Set(answers).size).toBe(sides.length);
    expect(sentRooms()).toBe(1);
  });

  it("hand over no answer older than the start: a side that reads much later asks the service", async () => {
    const { client, reads } = await openDocument();
    const read = () => client.apiRequest("/api/project-rooms");
    await reads.startRead("frame", "/api/project-rooms", read);
    await reads.startRead("page", "/api/project-rooms", read);
    const later = vi.spyOn(Date, "now").mockReturnValue(Date.now() + reads.START_READ_HOLD_MS + 1);
    await expect(reads.startRead("launch", "/api/project-rooms", read)).resolves.toEqual({ items: [{ id: "room-2" }] });
    later.mockRestore();
    expect(sentRooms()).toBe(2);
  });

  it("ask again for an answer that failed", async () => {
    const { reads } = await openDocument();
    const page = vi.fn(async () => "the page's own");
    await expect(reads.startRead("frame", "/api/me", () => Promise.reject(new Error("offline")))).rejects.toThrow("offline");
    await expect(reads.startRead("page", "/api/me", page)).resolves.toBe("the page's own");
    expect(page).toHaveBeenCalledTimes(1);
    // The page's answer is the one held now, for the next reader.
    const launch = vi.fn(async () => "the launch's own");
    await expect(reads.startRead("launch", "/api/me", launch)).resolves.toBe("the page's own");
    expect(launch).not.toHaveBeenCalled();
  });
});
