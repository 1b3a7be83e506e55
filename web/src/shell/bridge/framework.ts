// The shell's page-side interface, reached only through the bridge functions. Loaded as a piece of
// its own on the first call that needs it, so a page in a browser never loads it.
import { shellBridgeObject, type ShellBridgeObject } from "./runtime";

function bridge(): ShellBridgeObject {
  const found = shellBridgeObject();
  if (!found) throw new Error("The shell bridge object is missing");
  return found;
}

export function invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
  return bridge().invoke(name, args);
}

export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return bridge().listen(event, (message) => handler(message.payload));
}

export function emit(event: string, payload?: unknown): Promise<unknown> {
  return bridge().emit(event, payload);
}

export interface LogicalSize {
  width: number;
  height: number;
}

// Window operations of the calling window, by the framework's operation names.
export const windowOperations = {
  setMinSize: (size: LogicalSize | null) => invoke("plugin:window|set_min_size", { value: logical(size) }),
  setMaxSize: (size: LogicalSize | null) => invoke("plugin:window|set_max_size", { value: logical(size) }),
  setSize: (size: LogicalSize) => invoke("plugin:window|set_size", { value: logical(size) }),
  startDragging: () => invoke("plugin:window|start_dragging"),
  outerPosition: () => invoke("plugin:window|outer_position"),
  currentMonitor: () => invoke("plugin:window|current_monitor"),
};

function logical(size: LogicalSize | null) {
  return size ? { Logical: { height: size.height, width: size.width } } : null;
}
