// The frame's requests to the service, through the pages' shared service client, with the errors
// the frame's callers read (status and message).
import { STORAGE_KEYS } from "@/config/storage-keys";
import { ApiClientError, apiRequest } from "@/service/api-client";
import type { FrameSession } from "./frame-services";

export class FrameRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}

export function storedSession(): (FrameSession & { accessToken?: string }) | null {
  try {
    const raw = window.localStorage.getItem(STORAGE_KEYS.authSession);
    const parsed = raw ? (JSON.parse(raw) as FrameSession & { accessToken?: string }) : null;
    return parsed && typeof parsed === "object" && parsed.accessToken ? parsed : null;
  } catch {
    return null;
  }
}

export async function serviceRequest<T>(method: string, path: string, body?: unknown): Promise<T> {
  try {
    return (await apiRequest<T>(path, { method, body })) as T;
  } catch (error) {
    if (error instanceof ApiClientError) throw new FrameRequestError(error.status, error.message);
    throw error;
  }
}

// Lists come as they are or as a page of items.
export function listItems<T>(value: unknown): T[] {
  if (Array.isArray(value)) return value as T[];
  const list = (value as { items?: unknown; content?: unknown } | null)?.items ?? (value as { content?: unknown } | null)?.content;
  return Array.isArray(list) ? (list as T[]) : [];
}

