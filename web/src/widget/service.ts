// The narrow service interface the widget page reads and writes through. The page's callers pass
// the app's service client here; `defaultWidgetServiceRequest` is a plain stand-in with the same
// envelope and bearer token, without refresh or de-duplication.
import { getApiBaseUrl } from "@/config/build-settings";
import { readStoredSession } from "./session";

export type QueryValue = string | number | boolean | null | undefined | readonly string[];

export interface ServiceRequestOptions {
  query?: Record<string, QueryValue>;
  body?: unknown;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

export type WidgetServiceRequest = (method: string, path: string, options?: ServiceRequestOptions) => Promise<unknown>;

export class WidgetServiceError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly code: string | null = null,
  ) {
    super(message);
    this.name = "WidgetServiceError";
  }
}

export function statusOf(error: unknown): number | null {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" ? status : null;
}

export function withQuery(path: string, query: Record<string, QueryValue> | undefined): string {
  if (!query) return path;
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value === null || value === undefined) continue;
    if (Array.isArray(value)) for (const item of value) params.append(key, item);
    else params.append(key, String(value));
  }
  const text = params.toString();
  return text ? `${path}?${text}` : path;
}

export const defaultWidgetServiceRequest: WidgetServiceRequest = async (method, path, options = {}) => {
  const headers: Record<string, string> = { Accept: "application/json", ...options.headers };
  const token = readStoredSession()?.accessToken;
  if (token) headers.Authorization = `Bearer ${token}`;
  const init: RequestInit = { method, headers, credentials: "include", signal: options.signal };
  if (options.body !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(options.body);
  }
  const response = await fetch(getApiBaseUrl() + withQuery(path, options.query), init);
  const envelope = (await response.json().catch(() => null)) as
    | { success?: boolean; data?: unknown; error?: { code?: string; message?: string } }
    | null;
  if (!response.ok || !envelope || envelope.success === false) {
    const message = envelope?.error?.message || `Request failed with status ${response.status}`;
    throw new WidgetServiceError(message, response.status, envelope?.error?.code ?? null);
  }
  return envelope.data ?? null;
};
