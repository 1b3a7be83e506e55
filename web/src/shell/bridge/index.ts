// The pages' only road to the shell.
export * from "./runtime";
export * from "./commands";
export * from "./window";
export * from "./events";
export * from "./page-events";
export * from "./data-refresh";
export * from "./adapters";
export * from "./folder-adapters";
export { installInputGate, isBlockedKey } from "./input-gate";
export { TauriRuntimeGates, isWidgetPagePath } from "./gates";
