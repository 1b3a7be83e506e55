// The pages' one road to the remote service: the envelope, the bearer token read at the moment of
// sending, one time limit over the whole call, the de-duplication of identical GETs in flight and,
// on 401, one refresh shared by the window and a single retry.
import { getApiBaseUrl } from "@/config/build-settings";
import { getAuthAccessToken } from "@/session/session-store";
import { refreshAuthSessionShared } from "./auth-refresh";
import { closeStartReads } from "./start-reads";

export { getApiBaseUrl };

export const DEFAULT_REQUEST_TIMEOUT_MS = 15_000;
export const AUTH_REFRESH_UNAVAILABLE = "Auth refresh is temporarily unavailable.";

export function requestTimeoutMs(): number {
  const value = Number(import.meta.env.NEXT_PUBLIC_TEROA_API_TIMEOUT_MS);
  return Number.isFinite(value) && value > 0 ? value : DEFAULT_REQUEST_TIMEOUT_MS;
}

export interface ApiErrorBody {
  code?: string;
  message?: string;
  traceId?: string;
  fields?: Record<string, unknown>;
}

export class ApiClientError extends Error {
  readonly status: number;
  readonly code?: string;
  readonly traceId?: string;
  readonly fields?: Record<string, unknown>;

  constructor(status: number, error: ApiErrorBody | undefined) {
    super(error?.message ?? `Request failed with status ${status}`);
    this.name = "ApiClientError";
    this.status = status;
    this.code = error?.code;
    this.traceId = error?.traceId;
    this.fields = error?.fields;
  }
}

export interface ApiRequestOptions extends Omit<RequestInit, "body" | "headers"> {
  body?: unknown;
  headers?: Record<string, string>;
  skipAuth?: boolean;
  skipAuthRefresh?: boolean;
}

interface Attempt {
  ok: boolean;
  status: number;
  body: any;
}

function isFormData(value: unknown): value is FormData {
  return typeof FormData !== "undefined" && value instanceof FormData;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  const lower = name.toLowerCase();
  return Object.keys(headers).some((key) => key.toLowerCase() === lower);
}

async function sendAttempt(path: string, options: ApiRequestOptions, signal: AbortSignal): Promise<Attempt> {
  const { body, headers: given, skipAuth, skipAuthRefresh: _skip, credentials, ...rest } = options;
  const headers: Record<string, string> = { ...(given ?? {}) };
  if (!isFormData(body) && !hasHeader(headers, "Content-Type")) headers["Content-Type"] = "application/json";
  if (!skipAuth && !hasHeader(headers, "Authorization")) {
    const token = getAuthAccessToken();
    if (token) headers.Authorization = `Bearer ${token}`;
  }
  const init: RequestInit = { ...rest, headers, credentials: credentials ?? "include", signal };
  if (body !== undefined) init.body = isFormData(body) ? body : JSON.stringify(body);
  const response = await fetch(getApiBaseUrl() + path, init);
  const parsed = await response.json();
  const ok = response.status >= 200 && response.status < 300 && parsed?.success === true;
  return { ok, status: response.status, body: parsed };
}

function failureOf(attempt: Attempt): ApiClientError {
  return new ApiClientError(attempt.status, attempt.body?.error);
}

async function runCall<T>(path: string, options: ApiRequestOptions): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let signal = options.signal ?? undefined;
  if (!signal) {
    const controller = new AbortController();
    timer = setTimeout(() => controller.abort(), requestTimeoutMs());
    signal = controller.signal;
  }
  try {
    const first = await sendAttempt(path, options, signal);
    if (first.ok) return first.body.data as T;
    if (first.status === 401 && !options.skipAuthRefresh) {
      const outcome = await waitForAbortable(refreshAuthSessionShared(), signal);
      if (outcome === "refreshed") {
        const retry = await sendAttempt(path, options, signal);
        if (retry.ok) return retry.body.data as T;
        throw failureOf(retry);
      }
      if (outcome === "unavailable") throw new Error(AUTH_REFRESH_UNAVAILABLE);
    }
    throw failureOf(first);
  } finally {
    if (timer !== undefined) clearTimeout(timer);
  }
}

// The call's time limit also covers the wait for a refresh that another request started.
function waitForAbortable<T>(promise: Promise<T>, signal: AbortSignal): Promise<T> {
  if (signal.aborted) return Promise.reject(signal.reason);
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(signal.reason);
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", onAbort);
        resolve(value);
      },
      (error) => {
        signal.removeEventListener("abort", onAbort);
        reject(error);
      },
    );
  });
}

export function isGetDedupeEnabled(): boolean {
  return import.meta.env.NEXT_PUBLIC_TEROA_API_GET_DEDUPE !== "false";
}

// The key holds the access token: it never goes to a log.
const inFlight = new Map<string, Promise<unknown>>();

function dedupeKeyOf(path: string, options: ApiRequestOptions): string | null {
  if (!isGetDedupeEnabled()) return null;
  if (options.body !== undefined || options.headers !== undefined || options.signal) return null;
  const method = String(options.method ?? "GET").toUpperCase();
  if (method !== "GET" && method !== "HEAD") return null;
  const caller = options.skipAuth ? "skip-auth" : (getAuthAccessToken() ?? "anonymous");
  return `${method} ${getApiBaseUrl()}${path} ${caller}`;
}

const WIDGET_CONTEXT_PATH = "/api/widget/context";

function isWrite(options: ApiRequestOptions): boolean {
  const method = String(options.method ?? "GET").toUpperCase();
  return method !== "GET" && method !== "HEAD";
}

export function apiRequest<T = any>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const key = dedupeKeyOf(path, options);
  if (key === null) {
    const call = runCall<T>(path, options);
    // A read asked for after a write must see it: once the write is done, no later GET joins one
    // that was sent before it ended.
    if (isWrite(options)) {
      // The start's room choice goes to the widget context, which none of the start's shared
      // reads holds.
      if (path !== WIDGET_CONTEXT_PATH) closeStartReads();
      const forget = () => inFlight.clear();
      call.then(forget, forget);
    }
    return call;
  }
  const pending = inFlight.get(key);
  if (pending) return pending as Promise<T>;
  const call = runCall<T>(path, options);
  inFlight.set(key, call);
  const settle = () => {
    if (inFlight.get(key) === call) inFlight.delete(key);
  };
  call.then(settle, settle);
  return call;
}
