// The rules of the room's settings forms.
import type { ApiClientError } from "@/service/api-client";

// Commas and blanks are typing aids; empty means no amount.
export function parseContractAmount(text: string): { ok: true; value: number | null } | { ok: false } {
  const cleaned = text.replace(/[,\s]/g, "");
  if (!cleaned) return { ok: true, value: null };
  const value = Number(cleaned);
  return Number.isFinite(value) ? { ok: true, value } : { ok: false };
}

export const blankAsNull = (text: string): string | null => (text.trim() ? text.trim() : null);

// The service's own words when it gave some; the browser's bare network failure counts as none.
export function settingsErrorText(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message.trim() : "";
  return message && message !== "Failed to fetch" ? message : fallback;
}

export const FRIEND_ONLY_CODE = "PROJECT_403_003";

export function errorCodeOf(error: unknown): string | undefined {
  return (error as Partial<ApiClientError> | null)?.code;
}
