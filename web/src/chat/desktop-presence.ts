// A browser page rings only when the user's desktop client is not active: the desktop rings there
// itself. When the service cannot say, the call is shown rather than missed.
export const DESKTOP_ACTIVE_PATH = "/api/presence/desktop-active";

export async function shouldShowIncomingCall(askDesktopActive: () => Promise<unknown>): Promise<boolean> {
  try {
    const reply = (await askDesktopActive()) as { active?: unknown } | null;
    return reply?.active !== true;
  } catch {
    return true;
  }
}
