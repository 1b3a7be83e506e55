// The narrow service interface the widget page reads and writes through; by default the pages'
// shared service client (envelope, bearer, time limit, de-duplicated GETs, one shared refresh).
import { ApiClientError, apiRequest } from "@/service/api-client";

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
  try {
    const data = await apiRequest(withQuery(path, options.query), {
      method,
      body: options.body,
      // Given headers turn the de-duplication of identical GETs off: pass them only when there are some.
      ...(options.headers ? { headers: options.headers } : {}),
      ...(options.signal ? { signal: options.signal } : {}),
    });
    return data ?? null;
  } catch (error) {
    if (error instanceof ApiClientError) throw new WidgetServiceError(error.message, error.status, error.code ?? null);
    throw error;
  }
};
