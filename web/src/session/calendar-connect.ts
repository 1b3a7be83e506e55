// Connecting the user's Google Calendar: inside the shell through the same loopback listener as
// the sign-in, in a browser by way of the provider's page.
import { calendarConnectApi } from "@/service/families";
import { tauriCommands } from "@/shell/bridge/commands";
import { isTauriRuntime } from "@/shell/bridge/runtime";
import { LOOPBACK_REDIRECT_URI } from "./sign-in";

export async function startGoogleCalendarConnect(leave: (url: string) => void = (url) => window.location.assign(url)): Promise<unknown> {
  if (!isTauriRuntime()) {
    const { authorizeUrl } = await calendarConnectApi.getConnectUrl(`${window.location.origin}/calendar/google/callback`);
    leave(authorizeUrl);
    return null;
  }
  const redirectUri = LOOPBACK_REDIRECT_URI;
  const { authorizeUrl } = await calendarConnectApi.getConnectUrl(redirectUri);
  // The shell refuses a redirect whose state is not the one the address carries.
  const expectedState = new URL(authorizeUrl).searchParams.get("state");
  const input: Record<string, unknown> = { authorizeUrl, redirectUri };
  if (expectedState !== null) input.expectedState = expectedState;
  const { code } = await tauriCommands.startTauriGoogleOauthLoopback(input);
  return calendarConnectApi.callback({ code, redirectUri });
}
