// The widget page's view of the stored session: whether one exists, and who the token names.
// The session store itself belongs to the service client; this reads the shared record only.
export const AUTH_SESSION_KEY = "teroa-auth-session";
export const AUTH_SESSION_CHANGE_EVENT = "teroa:auth-session-change";

export interface StoredSessionView {
  accessToken: string;
}

export function readStoredSession(): StoredSessionView | null {
  try {
    const text = window.localStorage.getItem(AUTH_SESSION_KEY);
    if (!text) return null;
    const record = JSON.parse(text) as Record<string, unknown> | null;
    const token = record?.accessToken;
    return typeof token === "string" && token.trim() ? { accessToken: token } : null;
  } catch {
    return null;
  }
}

function base64UrlDecode(segment: string): string {
  const padded = segment.replace(/-/g, "+").replace(/_/g, "/").padEnd(Math.ceil(segment.length / 4) * 4, "=");
  const bytes = Uint8Array.from(atob(padded), (char) => char.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

// The token's "sub" claim, or null when the token is not a readable JWT or has none.
export function tokenSubject(token: string | null | undefined): string | null {
  if (!token) return null;
  try {
    const claims = JSON.parse(base64UrlDecode(token.split(".")[1] ?? "")) as { sub?: unknown };
    return typeof claims.sub === "string" && claims.sub.trim() ? claims.sub : null;
  } catch {
    return null;
  }
}
