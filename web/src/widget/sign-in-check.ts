// Whether a widget window may show anything: a stored session, confirmed by the service unless the
// profile asks for speed. A 401 clears the session; other failures keep the user signed in.
import { clearStoredAuthSession } from "@/session/session-store";
import { statusOf, type WidgetServiceRequest } from "./service";
import type { StoredSessionView } from "./session";

export interface SignInCheckDeps {
  findSession: () => Promise<StoredSessionView | null>;
  request: WidgetServiceRequest;
  windowsProfile: boolean;
  clearSession?: () => void;
}

export async function checkWidgetSignIn(deps: SignInCheckDeps): Promise<boolean> {
  const session = await deps.findSession().catch(() => null);
  if (!session) return false;
  const clear = deps.clearSession ?? clearStoredAuthSession;
  const askMe = () => deps.request("GET", "/api/me");
  if (deps.windowsProfile) {
    askMe().catch((error) => {
      if (statusOf(error) === 401) clear();
    });
    return true;
  }
  try {
    await askMe();
    return true;
  } catch (error) {
    if (statusOf(error) !== 401) return true;
    clear();
    return false;
  }
}
