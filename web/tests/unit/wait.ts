// Waits for a condition with a deadline far above an idle machine's: CI may be fully loaded.
import { vi } from "vitest";

export const GENEROUS_MS = 120_000;

export function waitUntil<T>(check: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(check, { timeout: GENEROUS_MS, interval: 20 });
}
