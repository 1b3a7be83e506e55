// A widget service request straight to the fake service program over node:http, with the envelope
// read as the page's own client reads it (the page's window fetch would apply the test DOM's CORS).
import { request as httpRequest } from "node:http";
import { withQuery, WidgetServiceError, type WidgetServiceRequest } from "@/widget/service";
// @ts-expect-error: the fake service is plain JavaScript without types
import { startFakeService } from "../../../tools/fake-service/server.mjs";

export interface FakeService {
  origin: string;
  requests: { method: string; path: string; query: string; headers: Record<string, string>; body: any }[];
  close(): Promise<void>;
}

export const startService = (): Promise<FakeService> => startFakeService();

export function requestTo(origin: string): WidgetServiceRequest {
  return (method, path, options = {}) =>
    new Promise((resolve, reject) => {
      const body = options.body === undefined ? undefined : JSON.stringify(options.body);
      const headers: Record<string, string> = { Accept: "application/json", Authorization: "Bearer fake-access", ...options.headers };
      if (body !== undefined) headers["Content-Type"] = "application/json";
      // A connection of its own for each request: a kept-alive one that the service's idle timer
      // closes just as it is reused fails the request with ECONNRESET, which a loaded machine hits.
      const call = httpRequest(new URL(withQuery(path, options.query), origin), { method, headers, agent: false }, (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => {
          const envelope = JSON.parse(Buffer.concat(chunks).toString("utf8") || "null");
          if ((response.statusCode ?? 500) >= 400 || !envelope || envelope.success === false)
            reject(new WidgetServiceError(envelope?.error?.message ?? "failed", response.statusCode ?? 500));
          else resolve(envelope.data ?? null);
        });
      });
      call.on("error", reject);
      call.end(body);
    });
}

export const control = (service: FakeService, name: string, body: unknown) =>
  requestTo(service.origin)("POST", `/__control/${name}`, { body });

export const logged = (service: FakeService, method: string, path: string) =>
  service.requests.filter((entry) => entry.method === method && entry.path === path);
