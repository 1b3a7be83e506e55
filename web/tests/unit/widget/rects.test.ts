import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { interactiveRectsChanged, measureInteractiveRects, startInteractiveRectReporting, type InteractiveRect } from "@/widget/interactive-rects";

const rect = (x: number, y: number, width = 100, height = 40): InteractiveRect => ({ x, y, width, height });

describe("whether the rectangles moved", () => {
  it.each([
    ["no previous list", null, [rect(0, 0)], true],
    ["the same list", [rect(10, 10)], [rect(10, 10)], false],
    ["a move of 0.5 px", [rect(10, 10)], [rect(10.5, 10)], false],
    ["a move of 0.6 px", [rect(10, 10)], [rect(10.6, 10)], true],
    ["a height change of 0.6 px", [rect(10, 10)], [rect(10, 10, 100, 40.6)], true],
    ["one more rectangle", [rect(10, 10)], [rect(10, 10), rect(0, 0)], true],
    ["none left", [rect(10, 10)], [], true],
    ["still none", [], [], false],
  ])("%s", (_name, previous, next, changed) => {
    expect(interactiveRectsChanged(previous, next)).toBe(changed);
  });
});

function placeElement(box: { x: number; y: number; width: number; height: number }, interactive = true): HTMLElement {
  const element = document.createElement("div");
  if (interactive) element.setAttribute("data-teroa-interactive", "true");
  element.getBoundingClientRect = () => ({ left: box.x, top: box.y, width: box.width, height: box.height }) as DOMRect;
  document.body.appendChild(element);
  return element;
}

describe("reporting", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = "";
  });
  afterEach(() => vi.useRealTimers());

  it("measures interactive elements only and leaves out those of zero size", () => {
    placeElement({ x: 5, y: 6, width: 70, height: 30 });
    placeElement({ x: 0, y: 0, width: 0, height: 30 });
    placeElement({ x: 1, y: 1, width: 50, height: 50 }, false);
    expect(measureInteractiveRects()).toEqual([{ height: 30, width: 70, x: 5, y: 6 }]);
  });

  it("sends on start, not for half a pixel, again for more, and an empty list when the last element goes", async () => {
    const box = { x: 10, y: 10, width: 80, height: 30 };
    const element = placeElement(box);
    const send = vi.fn(async (_rects: InteractiveRect[]) => null);
    const stop = startInteractiveRectReporting({ send, notifyPointerSeen: async () => null });
    await vi.advanceTimersByTimeAsync(50);
    expect(send).toHaveBeenCalledTimes(1);
    box.x = 10.5;
    await vi.advanceTimersByTimeAsync(1000);
    expect(send).toHaveBeenCalledTimes(1);
    box.x = 10.6;
    await vi.advanceTimersByTimeAsync(1000);
    expect(send).toHaveBeenCalledTimes(2);
    expect(send.mock.calls[1][0]).toEqual([{ height: 30, width: 80, x: 10.6, y: 10 }]);
    element.remove();
    await vi.advanceTimersByTimeAsync(50);
    expect(send).toHaveBeenCalledTimes(3);
    expect(send.mock.calls[2][0]).toEqual([]);
    stop();
  });

  it("sends the same list again after a failed send", async () => {
    placeElement({ x: 10, y: 10, width: 80, height: 30 });
    const send = vi.fn().mockRejectedValueOnce("authenticated Tauri surfaces are not enabled").mockResolvedValue(null);
    const stop = startInteractiveRectReporting({ send, notifyPointerSeen: async () => null });
    await vi.advanceTimersByTimeAsync(50);
    await vi.advanceTimersByTimeAsync(1000);
    expect(send).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1000);
    expect(send).toHaveBeenCalledTimes(2);
    stop();
  });

  it("signals a pointer over an interactive element at most every 250 ms, and not beside one", async () => {
    const nav = placeElement({ x: 0, y: 0, width: 100, height: 40 });
    const child = document.createElement("span");
    nav.appendChild(child);
    const outside = placeElement({ x: 200, y: 0, width: 10, height: 10 }, false);
    const notifyPointerSeen = vi.fn(async () => null);
    const stop = startInteractiveRectReporting({ send: async () => null, notifyPointerSeen });
    const move = (target: Element) => target.dispatchEvent(new Event("pointermove", { bubbles: true }));
    move(child);
    await vi.advanceTimersByTimeAsync(100);
    move(nav);
    expect(notifyPointerSeen).toHaveBeenCalledTimes(1);
    move(outside);
    await vi.advanceTimersByTimeAsync(200);
    expect(notifyPointerSeen).toHaveBeenCalledTimes(1);
    child.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    expect(notifyPointerSeen).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(1000);
    move(nav);
    expect(notifyPointerSeen).toHaveBeenCalledTimes(2);
  });
});
