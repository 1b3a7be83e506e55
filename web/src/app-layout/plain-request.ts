// Plain requests to the service with the stored session's token, until the pages' shared service
// client takes their place.
import { getApiBaseUrl } from "@/config/build-settings";
import { STORAGE_KEYS } from "@/config/storage-keys";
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
  const headers: Record<string, string> = { Accept: "application/json" };
  const token = storedSession()?.accessToken;
  if (token) headers.Authorization = `Bearer ${token}`;
  let payload: BodyInit | undefined;
  if (body instanceof FormData) payload = body;
  else if (body !== undefined) {
    headers["Content-Type"] = "application/json";
    payload = JSON.stringify(body);
  }
  const response = await fetch(getApiBaseUrl() + path, { method, headers, body: payload, credentials: "include" });
  const envelope = (await response.json().catch(() => null)) as { success?: boolean; data?: T; error?: { message?: string } } | null;
  if (!response.ok || !envelope || envelope.success === false) {
    throw new FrameRequestError(response.status, envelope?.error?.message ?? `HTTP ${response.status}`);
  }
  return envelope.data as T;
}

// Lists come as they are or as a page of items.
export function listItems<T>(value: unknown): T[] {
  if (Array.isArray(value)) return value as T[];
  const list = (value as { items?: unknown; content?: unknown } | null)?.items ?? (value as { content?: unknown } | null)?.content;
  return Array.isArray(list) ? (list as T[]) : [];
}

