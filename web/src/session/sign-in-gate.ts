// Inside the shell, a signed-out user is never left on an app page and a signed-in one never on the
// sign-in page; a lost session also stops the widget surfaces. Only the latest check acts.
import { restoreStoredAuthSessionFromTauri } from "./restore";
import { getStoredAuthSession, listenAuthSessionChanges } from "./session-store";
import { navigate } from "@/routing/history";

export interface SignInGateHost {
  path(): string;
  navigate(path: string): void;
  // The whole address, for when the in-place move did not take.
  replaceAddress(path: string): void;
  stopSurfaces(): Promise<void>;
}

// The page's own address; the stop of the widget surfaces comes from the launch side.
export function pageGateHost(stopSurfaces: () => Promise<void>): SignInGateHost {
  return {
    path: () => window.location.pathname,
    navigate: (path) => navigate(path, { replace: true }),
    replaceAddress: (path) => window.location.replace(path),
    stopSurfaces,
  };
}

const findSession = async () => getStoredAuthSession() ?? (await restoreStoredAuthSessionFromTauri().catch(() => null));
const isAppPath = (path: string) => path.startsWith("/app");

export function startSignInGate(host: SignInGateHost): () => void {
  let latest = 0;
  let stopped = false;
  const isCurrent = (number: number) => !stopped && number === latest;

  const check = async () => {
    const number = ++latest;
    const path = host.path();
    const session = await findSession();
    if (!isCurrent(number)) return;
    if (!session) await host.stopSurfaces().catch(() => {});
    else if (!isAppPath(path)) host.navigate("/app/");

    // An app page looks once more before it gives up, and again after every loss of the session:
    // a sign-out on the page must leave it too.
    if (session || !isAppPath(path) || !isCurrent(number)) return;
    if (await findSession()) return;
    if (!isCurrent(number)) return;
    await host.stopSurfaces().catch(() => {});
    host.navigate("/login");
    setTimeout(() => {
      if (!stopped && isAppPath(host.path())) host.replaceAddress("/login");
    }, 250);
  };

  const onChange = () => void check();
  void check();
  const stopListening = listenAuthSessionChanges(onChange);
  window.addEventListener("popstate", onChange);
  return () => {
    stopped = true;
    stopListening();
    window.removeEventListener("popstate", onChange);
  };
}
