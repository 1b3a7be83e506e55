import { afterEach, describe, expect, it } from "vitest";
import { installInputGate } from "@/shell/bridge/input-gate";

let remove: (() => void) | undefined;
afterEach(() => remove?.());

function dispatch(event: Event) {
  let seenLater = false;
  const later = () => (seenLater = true);
  document.body.addEventListener(event.type, later);
  document.body.dispatchEvent(event);
  document.body.removeEventListener(event.type, later);
  return { prevented: event.defaultPrevented, seenLater };
}

const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });

describe("the input gate", () => {
  it.each([
    ["F12", key({ key: "F12" }), true],
    ["Ctrl+Shift+I", key({ key: "I", ctrlKey: true, shiftKey: true }), true],
    ["Ctrl+Shift+j", key({ key: "j", ctrlKey: true, shiftKey: true }), true],
    ["Ctrl+Shift+C", key({ key: "C", ctrlKey: true, shiftKey: true }), true],
    ["the context-menu key", key({ key: "ContextMenu" }), true],
    ["Shift+F10", key({ key: "F10", shiftKey: true }), true],
    ["Ctrl+C", key({ key: "c", ctrlKey: true }), false],
    ["Ctrl+I", key({ key: "i", ctrlKey: true }), false],
    ["F10", key({ key: "F10" }), false],
    ["Ctrl+Shift+K", key({ key: "K", ctrlKey: true, shiftKey: true }), false],
    ["the right button", new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 2 }), true],
    ["the left button", new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 }), false],
    ["a context menu", new MouseEvent("contextmenu", { bubbles: true, cancelable: true }), true],
  ])("%s swallowed: %s", (_, event, swallowed) => {
    remove = installInputGate();
    expect(dispatch(event)).toEqual({ prevented: swallowed, seenLater: !swallowed });
  });

  it("lets everything through once removed", () => {
    installInputGate()();
    expect(dispatch(key({ key: "F12" }))).toEqual({ prevented: false, seenLater: true });
  });
});
