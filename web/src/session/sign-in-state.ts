// The state that travels through a sign-in: Base64 of {nonce, returnTo}, fresh for every attempt,
// so that a callback can tell its own sign-in from one that someone else started (login CSRF).
export const SIGN_IN_RETURN_PATH = "/app/";

function makeNonce(): string {
  const crypto = globalThis.crypto;
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

function toBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text: string): string {
  const binary = atob(text);
  return new TextDecoder().decode(Uint8Array.from(binary, (character) => character.charCodeAt(0)));
}

export function buildSignInState(returnTo = SIGN_IN_RETURN_PATH): string {
  return toBase64(JSON.stringify({ nonce: makeNonce(), returnTo }));
}

// The return path a state names when it is one of the app's pages, else "/app".
export function returnPathOfState(state: string | null): string {
  if (!state || state === "login") return "/app";
  try {
    const value = JSON.parse(fromBase64(state));
    const returnTo = value && typeof value === "object" ? value.returnTo : undefined;
    return typeof returnTo === "string" && returnTo.startsWith("/app") ? returnTo : "/app";
  } catch {
    return "/app";
  }
}

// The browser's sign-in leaves the page for the provider and comes back to the callback page in the
// same tab: the state waits in sessionStorage, and is good for one callback.
export const PENDING_SIGN_IN_STATE_KEY = "teroa:pending-sign-in-state";

export function rememberSignInState(state: string): void {
  window.sessionStorage.setItem(PENDING_SIGN_IN_STATE_KEY, state);
}

export function takeRememberedSignInState(): string | null {
  const state = window.sessionStorage.getItem(PENDING_SIGN_IN_STATE_KEY);
  window.sessionStorage.removeItem(PENDING_SIGN_IN_STATE_KEY);
  return state;
}
