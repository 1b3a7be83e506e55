// The frame's requests to the service, through the pages' shared service client, with the errors
// the frame's callers read (status and message).
import { ApiClientError, apiRequest } from "@/service/api-client";

export class FrameRequestError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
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

