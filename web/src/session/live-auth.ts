// Whether a user is signed in, as one component sees it: the stored session confirmed by the
// service, rechecked on every change of the session.
import { useEffect, useRef, useState } from "preact/hooks";
import { ApiClientError } from "@/service/api-client";
import { authApi } from "@/service/auth-api";
import { isWindowsTauriRuntime } from "@/shell/bridge/runtime";
import { lookUpSession } from "./restore";
import { AUTH_SESSION_CHANGE_EVENT } from "./session-store";

export type LiveAuthStatus = "checking" | "authenticated" | "unauthenticated";
export type LiveAuthUser = { id?: unknown; [field: string]: unknown } | null;

export interface LiveAuthState {
  status: LiveAuthStatus;
  user: LiveAuthUser;
}

export const CHECKING: LiveAuthState = { status: "checking", user: null };
const SIGNED_OUT: LiveAuthState = { status: "unauthenticated", user: null };

// Reports each state the check reaches; inside the shell on Windows the stored user shows at once
// and the service's answer follows.
export async function checkLiveAuth(report: (state: LiveAuthState) => void): Promise<void> {
  const session = await lookUpSession();
  if (!session) {
    report(SIGNED_OUT);
    return;
  }
  if (isWindowsTauriRuntime()) {
    report({ status: "authenticated", user: (session.user as LiveAuthUser) ?? null });
    try {
      report({ status: "authenticated", user: (await authApi.getMe()) as LiveAuthUser });
    } catch (error) {
      if (error instanceof ApiClientError && error.status === 401) report(SIGNED_OUT);
    }
    return;
  }
  try {
    report({ status: "authenticated", user: (await authApi.getMe()) as LiveAuthUser });
  } catch {
    report(SIGNED_OUT);
  }
}

const userIdOf = (state: LiveAuthState) => (state.user && typeof state.user === "object" ? state.user.id : undefined);

export function useLiveAuthState(): LiveAuthState {
  const [state, setState] = useState<LiveAuthState>(CHECKING);
  const current = useRef(state);
  const resolvedOnce = useRef(false);

  useEffect(() => {
    let gone = false;
    const apply = (next: LiveAuthState) => {
      if (gone) return;
      if (next.status !== "checking") resolvedOnce.current = true;
      const before = current.current;
      if (before.status === next.status && userIdOf(before) === userIdOf(next)) return;
      current.current = next;
      setState(next);
    };
    const check = () => {
      if (!resolvedOnce.current) apply({ status: "checking", user: current.current.user });
      void checkLiveAuth(apply);
    };
    check();
    window.addEventListener(AUTH_SESSION_CHANGE_EVENT, check);
    return () => {
      gone = true;
      window.removeEventListener(AUTH_SESSION_CHANGE_EVENT, check);
    };
  }, []);

  return state;
}

export function useLiveAuthUser(): LiveAuthUser {
  return useLiveAuthState().user;
}
