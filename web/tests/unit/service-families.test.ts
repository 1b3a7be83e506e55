import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildQuery } from "@/service/query";
import { exportGeneratedDocument, fileNameFromContentDisposition } from "@/service/document-export";
import { settingsApi } from "@/service/settings-api";
import { authApi, AuthConfigurationError } from "@/service/auth-api";
import { installFakeService, sessionFor, storedSession, storeSession } from "./service-fixture";

let service: ReturnType<typeof installFakeService>;
beforeEach(() => {
  window.localStorage.clear();
  service = installFakeService();
});
afterEach(() => vi.unstubAllGlobals());

describe("query texts", () => {
  it.each([
    [{}, ""],
    [{ a: undefined, b: null }, ""],
    [{ page: 0, size: 20 }, "?page=0&size=20"],
    [{ q: "a b&c" }, "?q=a%20b%26c"],
    [{ calendarIds: ["x", "y"], from: "2026-01-01" }, "?calendarIds=x&calendarIds=y&from=2026-01-01"],
  ])("%j gives %j", (params, want) => {
    expect(buildQuery(params as any)).toBe(want);
  });
});

describe("the privacy consents", () => {
  it("reads the list as named switches, a missing consent reading false", async () => {
    service.route("GET", "/api/me/privacy-consents", () => ({ data: { items: [{ consentType: "ACTIVITY_CONTEXT", enabled: true }] } }));
    await expect(settingsApi.getPrivacyConsents()).resolves.toEqual({
      activityDetectionEnabled: true,
      localFolderEnabled: false,
      personalAgentLocalMemoryEnabled: false,
      widgetUsageLocalEventEnabled: false,
    });
  });

  it("sends only the consents given, and with none only reads", async () => {
    service.route("PATCH", "/api/me/privacy-consents", (request) => ({ data: request.body }));
    service.route("GET", "/api/me/privacy-consents", () => ({ data: { items: [] } }));
    await expect(settingsApi.updatePrivacyConsents({ localFolderEnabled: true })).resolves.toMatchObject({ localFolderEnabled: true });
    await settingsApi.updatePrivacyConsents({});
    expect(service.log.map((entry) => [entry.method, entry.body])).toEqual([
      ["PATCH", { items: [{ consentType: "MANAGED_FOLDER", enabled: true }] }],
      ["GET", null],
    ]);
  });
});

describe("the sign-in family", () => {
  it.each([
    ["another host", "https://evil.example/o/oauth2/v2/auth?client_id=c"],
    ["another path", "https://accounts.google.com/signin?client_id=c"],
    ["a blank client", "https://accounts.google.com/o/oauth2/v2/auth?client_id=%20"],
    ["the placeholder client", "https://accounts.google.com/o/oauth2/v2/auth?client_id=CHANGE_ME"],
    ["no address at all", "not a url"],
  ])("refuses an authorize address with %s", async (_name, authorizeUrl) => {
    service.route("GET", "/api/auth/google/authorize", () => ({ data: { authorizeUrl } }));
    const failure = await authApi.getGoogleAuthorizationUrl({ state: "s" }).catch((error) => error);
    expect(failure).toBeInstanceOf(AuthConfigurationError);
    expect(failure.message).toBe("GOOGLE_AUTH_CONFIGURATION_REQUIRED");
  });

  it("asks without a token, with the client type and the redirect address", async () => {
    storeSession(sessionFor(1));
    service.route("GET", "/api/auth/google/authorize", () => ({ data: { authorizeUrl: "https://accounts.google.com/o/oauth2/v2/auth?client_id=c" } }));
    await authApi.getGoogleAuthorizationUrl({ state: "s1" });
    expect(service.log[0].path).toBe(`/api/auth/google/authorize?clientType=WEB&redirectUri=${encodeURIComponent(`${window.location.origin}/auth/callback`)}&state=s1`);
    expect(service.log[0].headers.Authorization).toBeUndefined();
  });

  it("signing out clears the session even when the service fails", async () => {
    storeSession(sessionFor(1));
    service.route("POST", "/api/auth/logout", () => ({ status: 500, error: { message: "down" } }));
    await expect(authApi.logout()).rejects.toMatchObject({ status: 500 });
    expect(service.log[0].body).toEqual({ clientType: "WEB", refreshToken: "refresh-1" });
    expect(storedSession()).toBeNull();
  });

  it("refusing the development sign-in", async () => {
    await expect(authApi.loginWithDevAccessToken()).rejects.toThrow("DEV_ACCESS_TOKEN_LOGIN_DISABLED");
  });
});

describe("exporting a generated document", () => {
  it.each([
    ["attachment; filename*=UTF-8''%ED%9A%8C%EC%9D%98%EB%A1%9D.md", "회의록.md"],
    ["attachment; filename=plain.md", "generated-document.md"],
    [null, "generated-document.md"],
  ])("takes the file name from %j", (header, want) => {
    expect(fileNameFromContentDisposition(header, "generated-document.md")).toBe(want);
  });

  it("sends the bearer and fails with the status outside 2xx", async () => {
    storeSession(sessionFor(1));
    const fetchMock = vi.fn(async () => new Response("no", { status: 404 }));
    vi.stubGlobal("fetch", fetchMock);
    await expect(exportGeneratedDocument("d1")).rejects.toThrow("Generated document export failed with status 404");
    expect(fetchMock).toHaveBeenCalledWith("https://api.teroa.app/api/generated-documents/d1/export", {
      credentials: "include",
      headers: { Authorization: "Bearer access-1" },
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response("# Doc", { status: 200 })));
    await expect(exportGeneratedDocument("d1")).resolves.toMatchObject({ fileName: "generated-document.md" });
  });
});
