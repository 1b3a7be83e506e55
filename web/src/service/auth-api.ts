// The sign-in family: the authorize address, the code exchange, refresh, sign-out and the profile.
import {
  clearStoredAuthSession,
  getAuthClientType,
  getAuthRefreshToken,
  setStoredAuthSession,
  setStoredAuthSessionAndWaitForTauriMirror,
  type AuthSession,
} from "@/session/session-store";
import { apiRequest } from "./api-client";
import { storeRefreshedSession } from "./auth-refresh";
import { buildQuery } from "./query";

export class AuthConfigurationError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AuthConfigurationError";
  }
}

export const GOOGLE_AUTH_CONFIGURATION_REQUIRED = "GOOGLE_AUTH_CONFIGURATION_REQUIRED";
const GOOGLE_SIGN_IN_HOST = "accounts.google.com";
const GOOGLE_AUTHORIZE_PATH = "/o/oauth2/v2/auth";

export function getAuthRedirectUri(): string {
  const origin = (import.meta.env.NEXT_PUBLIC_TEROA_WEB_ORIGIN ?? "").trim().replace(/\/$/, "");
  return `${origin || window.location.origin}/auth/callback`;
}

export function isUsableGoogleAuthorizeUrl(text: unknown): boolean {
  let url: URL;
  try {
    url = new URL(String(text));
  } catch {
    return false;
  }
  const clientId = (url.searchParams.get("client_id") ?? "").trim();
  return url.host === GOOGLE_SIGN_IN_HOST && url.pathname === GOOGLE_AUTHORIZE_PATH && clientId !== "" && clientId !== "CHANGE_ME";
}

async function storeSession(session: AuthSession, clientType: string): Promise<void> {
  if (clientType === "TAURI") await setStoredAuthSessionAndWaitForTauriMirror({ ...session, clientType });
  else setStoredAuthSession({ ...session, clientType });
}

export const authApi = {
  async getGoogleAuthorizationUrl(input: { clientType?: string; redirectUri?: string; state?: string } = {}) {
    const query = buildQuery({
      clientType: input.clientType ?? getAuthClientType(),
      redirectUri: input.redirectUri ?? getAuthRedirectUri(),
      state: input.state,
    });
    const reply = await apiRequest<{ authorizeUrl: string }>(`/api/auth/google/authorize${query}`, { skipAuth: true, skipAuthRefresh: true });
    if (!isUsableGoogleAuthorizeUrl(reply?.authorizeUrl)) throw new AuthConfigurationError(GOOGLE_AUTH_CONFIGURATION_REQUIRED);
    return reply;
  },

  async callbackGoogle(input: { clientType: string; code: string; redirectUri: string }) {
    const session = await apiRequest<AuthSession>("/api/auth/google/callback", {
      method: "POST",
      body: input,
      skipAuth: true,
      skipAuthRefresh: true,
    });
    await storeSession(session, input.clientType);
    return session;
  },

  async refresh() {
    const refreshToken = getAuthRefreshToken();
    if (!refreshToken) {
      clearStoredAuthSession();
      return null;
    }
    const clientType = getAuthClientType();
    const session = await apiRequest<AuthSession>("/api/auth/refresh", {
      method: "POST",
      body: { clientType, refreshToken },
      skipAuth: true,
      skipAuthRefresh: true,
    });
    await storeRefreshedSession({ ...session, clientType });
    return session;
  },

  async logout() {
    const refreshToken = getAuthRefreshToken();
    if (!refreshToken) {
      clearStoredAuthSession();
      return null;
    }
    try {
      return await apiRequest("/api/auth/logout", { method: "POST", body: { clientType: getAuthClientType(), refreshToken } });
    } finally {
      clearStoredAuthSession();
    }
  },

  getMe: () => apiRequest("/api/me"),
  updateMe: (patch: Record<string, unknown>) => apiRequest("/api/me", { method: "PATCH", body: patch }),
  async withdrawMe() {
    try {
      return await apiRequest("/api/me", { method: "DELETE" });
    } finally {
      clearStoredAuthSession();
    }
  },

  async loginWithDevAccessToken(): Promise<never> {
    throw new AuthConfigurationError("DEV_ACCESS_TOKEN_LOGIN_DISABLED");
  },
};
