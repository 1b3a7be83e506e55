// Inside the shell the browser's context menu and developer-tool keys do nothing. Ordinary keys,
// Ctrl+C among them, keep working.
export function isBlockedKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "shiftKey">): boolean {
  if (event.key === "F12" || event.key === "ContextMenu") return true;
  if (event.shiftKey && event.key === "F10") return true;
  return event.ctrlKey && event.shiftKey && ["c", "i", "j"].includes(event.key.toLowerCase());
}

function swallow(event: Event): void {
  event.preventDefault();
  event.stopImmediatePropagation();
}

// Listens in the capture phase on the window, so no page listener sees a swallowed event. Returns
// the function that removes the listeners.
export function installInputGate(target: Window = window): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button === 2) swallow(event);
  };
  const onContextMenu = (event: Event) => swallow(event);
  const onKeyDown = (event: KeyboardEvent) => {
    if (isBlockedKey(event)) swallow(event);
  };
  target.addEventListener("mousedown", onMouseDown, true);
  target.addEventListener("contextmenu", onContextMenu, true);
  target.addEventListener("keydown", onKeyDown, true);
  return () => {
    target.removeEventListener("mousedown", onMouseDown, true);
    target.removeEventListener("contextmenu", onContextMenu, true);
    target.removeEventListener("keydown", onKeyDown, true);
  };
}
