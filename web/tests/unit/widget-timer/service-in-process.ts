// The fake service's routes answered in-process, for tests under fake timers: the same replies
// and state as the program, without a socket. Every call is logged; a test may refuse a route.
import { defaultRoutes, matchPattern } from "../../../tools/fake-service/routes.mjs";
import { sampleData } from "../../../tools/fake-service/sample-data.mjs";
import { WidgetServiceError, type WidgetServiceRequest } from "@/widget/service";

export interface LoggedCall {
  method: string;
  path: string;
  body: any;
}

export function inProcessService() {
  const data = sampleData();
  const routes = defaultRoutes(data) as [string, string, (input: any) => any][];
  const log: LoggedCall[] = [];
  const refusals: { method: string; path: string; status: number; code: string; times: number }[] = [];
  const request: WidgetServiceRequest = async (method, path, options = {}) => {
    log.push({ method, path, body: options.body ?? null });
    const refusal = refusals.find((entry) => entry.method === method && entry.path === path && entry.times > 0);
    if (refusal) {
      refusal.times -= 1;
      throw new WidgetServiceError("Refused on purpose", refusal.status, refusal.code);
    }
    const query = new URLSearchParams();
    for (const [key, value] of Object.entries(options.query ?? {})) if (value !== null && value !== undefined) query.set(key, String(value));
    for (const [routeMethod, pattern, reply] of routes) {
      if (routeMethod !== method) continue;
      const params = matchPattern(pattern, path);
      if (!params) continue;
      const value = await reply({ params, query, body: options.body, data, headers: {} });
      if (value && typeof value === "object" && "error" in value && "status" in value)
        throw new WidgetServiceError(value.error.message, value.status, value.error.code);
      return value ?? null;
    }
    throw new WidgetServiceError(`No route for ${method} ${path}`, 404, "NOT_FOUND");
  };
  return {
    request,
    log,
    data,
    refuse: (method: string, path: string, status: number, code: string, times = 1) => refusals.push({ method, path, status, code, times }),
    calls: (method: string, pathPart: string) => log.filter((call) => call.method === method && call.path.includes(pathPart)),
  };
}
