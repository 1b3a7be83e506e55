// Where the browser's sign-in return leads: "/app" unless the state carries a return path inside
// the member pages, as Base64 of a JSON object with returnTo.
export const DEFAULT_RETURN_PATH = "/app";

function decodeBase64Text(value: string): string {
  const normal = value.replace(/-/g, "+").replace(/_/g, "/");
  const padded = normal + "=".repeat((4 - (normal.length % 4)) % 4);
  const bytes = Uint8Array.from(atob(padded), (char) => char.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

export function returnPathFromState(state: string | null | undefined): string {
  if (!state || state === "login") return DEFAULT_RETURN_PATH;
  try {
    const decoded = JSON.parse(decodeBase64Text(state)) as { returnTo?: unknown } | null;
    const returnTo = decoded && typeof decoded === "object" ? decoded.returnTo : undefined;
    return typeof returnTo === "string" && returnTo.startsWith("/app") ? returnTo : DEFAULT_RETURN_PATH;
  } catch {
    return DEFAULT_RETURN_PATH;
  }
}
