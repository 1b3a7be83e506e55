import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_SERVICE_ORIGIN, getApiBaseUrl, getRealtimeUrl } from "@/config/build-settings";

afterEach(() => vi.unstubAllEnvs());

describe("the service addresses", () => {
  it.each([
    [undefined, undefined, "https://api.teroa.app", "wss://api.teroa.app/ws"],
    ["", "", "https://api.teroa.app", "wss://api.teroa.app/ws"],
    ["http://127.0.0.1:4580//", undefined, "http://127.0.0.1:4580", "ws://127.0.0.1:4580/ws"],
    ["https://service.example", "wss://live.example/socket", "https://service.example", "wss://live.example/socket"],
  ])("base %j and realtime %j give %s and %s", (base, realtime, wantBase, wantRealtime) => {
    if (base !== undefined) vi.stubEnv("NEXT_PUBLIC_TEROA_API_BASE_URL", base);
    if (realtime !== undefined) vi.stubEnv("NEXT_PUBLIC_TEROA_REALTIME_URL", realtime);
    expect(getApiBaseUrl()).toBe(wantBase);
    expect(getRealtimeUrl()).toBe(wantRealtime);
  });

  it("defaults to the origin the shell's page policy allows", () => {
    const header = resolve(dirname(fileURLToPath(import.meta.url)), "../../../src/config/page_policy.h");
    expect(readFileSync(header, "utf8")).toContain(`kDefaultServiceOrigin = "${DEFAULT_SERVICE_ORIGIN}"`);
  });
});
