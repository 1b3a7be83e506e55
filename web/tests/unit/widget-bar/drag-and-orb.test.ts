import { describe, expect, it, vi } from "vitest";
import { createBarDrag } from "@/widget/bar/drag";
import { agentReplyCount, orbBadge, resolveOrbRoom } from "@/widget/bar/orb";

function element(box: { left: number; top: number; width: number; height: number }, tag = "nav") {
  const node = document.createElement(tag);
  node.getBoundingClientRect = () => ({ ...box, right: box.left + box.width, bottom: box.top + box.height, x: box.left, y: box.top, toJSON: () => null }) as DOMRect;
  node.setPointerCapture = vi.fn();
  node.releasePointerCapture = vi.fn();
  return node;
}

function setup(stepReply: (call: number) => Promise<unknown> = async () => ({ placement: "above" })) {
  const frames: (() => void)[] = [];
  const steps: unknown[] = [];
  const deps = {
    requestFrame: (callback: () => void) => frames.push(callback),
    notifyDragStarted: vi.fn(async () => null),
    dragStep: vi.fn((step: unknown) => {
      steps.push(step);
      return stepReply(steps.length);
    }),
    adoptPlacement: vi.fn(),
    onDragEnd: vi.fn(),
  };
  const drag = createBarDrag(deps);
  const root = element({ left: 0, top: 0, width: 640, height: 640 }, "div");
  const nav = element({ left: 170, top: 590, width: 300, height: 46 });
  const runFrames = async () => {
    for (const frame of frames.splice(0)) frame();
    await Promise.resolve();
    await Promise.resolve();
  };
  const pointer = (screenX: number, screenY: number, extra: Record<string, unknown> = {}) =>
    ({ button: 0, pointerId: 1, clientX: screenX - 1000, clientY: screenY - 400, screenX, screenY, target: nav, ...extra }) as unknown as PointerEvent;
  return { drag, deps, frames, steps, root, nav, runFrames, pointer };
}

describe("dragging the bar", () => {
  it("starts after 4 pixels and sends one step per animation frame with the latest pointer", async () => {
    const { drag, deps, frames, steps, root, nav, runFrames, pointer } = setup(async () => ({ placement: "below" }));
    drag.pointerDown(pointer(1200, 1000), root, nav);
    expect(nav.setPointerCapture).toHaveBeenCalledWith(1);
    drag.pointerMove(pointer(1202, 1001));
    expect(deps.notifyDragStarted).not.toHaveBeenCalled();
    expect(frames).toHaveLength(0);
    drag.pointerMove(pointer(1203, 1001));
    expect(deps.notifyDragStarted).toHaveBeenCalledTimes(1);
    for (let step = 1; step <= 10; step += 1) drag.pointerMove(pointer(1203 + step, 1001 + step));
    expect(frames).toHaveLength(1);
    await runFrames();
    expect(steps).toEqual([
      { cursorX: 1213, cursorY: 1011, grabX: 30, grabY: 10, navHeight: 46, navWidth: 300, rootHeight: 640, rootWidth: 640 },
    ]);
    expect(deps.notifyDragStarted).toHaveBeenCalledTimes(2);
    expect(deps.adoptPlacement).toHaveBeenCalledWith("below");
    drag.pointerMove(pointer(1300, 1100));
    drag.pointerMove(pointer(1301, 1101));
    await runFrames();
    expect(steps).toHaveLength(2);
    expect(steps[1]).toMatchObject({ cursorX: 1301, cursorY: 1101 });
    drag.pointerUp({ pointerId: 1 } as PointerEvent);
    expect(nav.releasePointerCapture).toHaveBeenCalledWith(1);
    expect(deps.onDragEnd).toHaveBeenCalledTimes(1);
    expect(drag.swallowClick()).toBe(true);
    expect(drag.swallowClick()).toBe(false);
  });

  it("ignores presses on controls, other buttons and a plain click", async () => {
    const { drag, deps, frames, root, nav, pointer } = setup();
    const chip = document.createElement("button");
    nav.appendChild(chip);
    drag.pointerDown(pointer(1200, 1000, { target: chip }), root, nav);
    drag.pointerMove(pointer(1250, 1050));
    drag.pointerDown(pointer(1200, 1000, { button: 2 }), root, nav);
    drag.pointerMove(pointer(1250, 1050));
    expect(frames).toHaveLength(0);
    drag.pointerDown(pointer(1200, 1000), root, nav);
    drag.pointerMove(pointer(1201, 1001));
    drag.pointerUp({ pointerId: 1 } as PointerEvent);
    expect(deps.onDragEnd).not.toHaveBeenCalled();
    expect(drag.swallowClick()).toBe(false);
  });

  it("ends the drag when a step fails", async () => {
    const { drag, deps, frames, root, nav, runFrames, pointer } = setup(async () => Promise.reject("drag_widget_bar_window can only be called from the bar or menu widget"));
    drag.pointerDown(pointer(1200, 1000), root, nav);
    drag.pointerMove(pointer(1220, 1000));
    await runFrames();
    expect(drag.isDragging()).toBe(false);
    expect(deps.onDragEnd).toHaveBeenCalledTimes(1);
    drag.pointerMove(pointer(1240, 1000));
    expect(frames).toHaveLength(0);
    expect(deps.adoptPlacement).not.toHaveBeenCalled();
  });
});

describe("the menu orb's count", () => {
  it.each([
    [0, null],
    [1, "1"],
    [9, "9"],
    [10, "9+"],
  ])("badge of %d is %s", (count, badge) => expect(orbBadge(count)).toBe(badge));

  const chatRooms = {
    items: [
      { id: "chat-direct", status: "ACTIVE", chatType: "DIRECT", roomId: "room-1" },
      { id: "chat-old", status: "ARCHIVED", chatType: "ROOM", roomId: "room-1" },
      { id: "chat-room", status: "ACTIVE", chatType: "ROOM", roomId: "room-1" },
    ],
  };
  const message = (roomSequence: number, extra: Record<string, unknown> = {}) => ({ id: `m${roomSequence}`, roomSequence, messageType: "TEXT", sender: { type: "USER" }, ...extra });

  function service(messages: unknown[]) {
    const calls: string[] = [];
    const request = vi.fn(async (_method: string, path: string, options?: { query?: Record<string, unknown> }) => {
      calls.push(`${path}?${new URLSearchParams(options?.query as Record<string, string>).toString()}`);
      if (path === "/api/chat/rooms") return chatRooms;
      if (path === "/api/chat/rooms/chat-room/messages") return { items: messages };
      throw new Error(`unexpected ${path}`);
    });
    return { request, calls };
  }

  it("counts replies after the marker, and starts a room without a marker at its newest reply", async () => {
    const replies = [message(3, { messageType: "AGENT_RESPONSE" }), message(5), message(6, { sender: { type: "AGENT" } }), message(8, { messageType: "AGENT_RESPONSE" })];
    const markers = new Map<string, number>([["chat-room", 3]]);
    const { request, calls } = service(replies);
    const deps = {
      request,
      readMarker: async (chat: string) => markers.get(chat) ?? null,
      writeMarker: vi.fn(async (chat: string, sequence: number) => void markers.set(chat, sequence)),
    };
    expect(await agentReplyCount(deps, "room-1", false)).toBe(2);
    expect(calls).toEqual(["/api/chat/rooms?page=0&size=20", "/api/chat/rooms/chat-room/messages?size=20"]);
    expect(deps.writeMarker).not.toHaveBeenCalled();
    expect(await agentReplyCount(deps, "room-1", true)).toBe(0);
    expect(deps.writeMarker).toHaveBeenCalledWith("chat-room", 8, "room-1");
    expect(await agentReplyCount(deps, "room-1", false)).toBe(0);
  });

  it("gives a room whose chat has no agent reply and no marker the marker 0 and the count 0", async () => {
    const { request } = service([message(1), message(2)]);
    const writeMarker = vi.fn(async () => {});
    expect(await agentReplyCount({ request, readMarker: async () => null, writeMarker }, "room-1", false)).toBe(0);
    expect(writeMarker).toHaveBeenCalledWith("chat-room", 0, "room-1");
  });

  it("counts 0 without the room's chat or when a read fails", async () => {
    const { request } = service([]);
    const deps = { request, readMarker: async () => 1, writeMarker: vi.fn(async () => {}) };
    expect(await agentReplyCount(deps, "room-other", false)).toBe(0);
    expect(await agentReplyCount({ ...deps, request: vi.fn(async () => Promise.reject(new Error("down"))) }, "room-1", false)).toBe(0);
    expect(deps.writeMarker).not.toHaveBeenCalled();
  });

  it("finds the room: current, cached summary with the windows profile, the context, and a summary read only when counting", async () => {
    const base = {
      currentRoom: () => null as string | null,
      windowsProfile: false,
      displayRequestTimeoutMs: 650,
      request: vi.fn(async () => ({ selectedRoomId: null })),
      cachedSummaryRoom: vi.fn(async () => "room-cached"),
      summaryRoom: vi.fn(async () => "room-summary"),
      setScope: vi.fn(),
    };
    expect(await resolveOrbRoom({ ...base, currentRoom: () => "room-now" }, true)).toBe("room-now");
    expect(base.setScope).not.toHaveBeenCalled();
    expect(await resolveOrbRoom({ ...base, windowsProfile: true }, true)).toBe("room-cached");
    expect(base.setScope).toHaveBeenLastCalledWith("room-cached");
    expect(await resolveOrbRoom(base, false)).toBeNull();
    expect(base.summaryRoom).not.toHaveBeenCalled();
    expect(await resolveOrbRoom(base, true)).toBe("room-summary");
    expect(await resolveOrbRoom({ ...base, request: vi.fn(async () => ({ selectedRoomId: " room-ctx " })) }, true)).toBe("room-ctx");
  });
});
