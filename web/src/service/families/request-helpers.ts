// Small shared pieces of the family wrappers: path segments filled in by callers, and bodies sent
// only when a caller gave one.
import { apiRequest, type ApiRequestOptions } from "../api-client";

export const segment = (value: string | number) => encodeURIComponent(String(value));

const withBody = (method: string, body: unknown, options: ApiRequestOptions = {}): ApiRequestOptions =>
  body === undefined ? { ...options, method } : { ...options, method, body };

export const get = <T = any>(path: string, options: ApiRequestOptions = {}) => apiRequest<T>(path, options);
export const post = <T = any>(path: string, body?: unknown, options?: ApiRequestOptions) => apiRequest<T>(path, withBody("POST", body, options));
export const patch = <T = any>(path: string, body?: unknown, options?: ApiRequestOptions) => apiRequest<T>(path, withBody("PATCH", body, options));
export const del = <T = any>(path: string, options: ApiRequestOptions = {}) => apiRequest<T>(path, { ...options, method: "DELETE" });

export interface PageInput {
  page?: number;
  size?: number;
}
