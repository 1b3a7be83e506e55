import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
import {
  AUTH_SESSION_CHANGE_EVENT,
  AUTH_SESSION_STORAGE_KEY,
  clearStoredAuthSession,
  getAuthClientType,
  getStoredAuthSession,
  setStoredAuthSession,
  setStoredAuthSessionAndWaitForTauriMirror,
} from "@/session/session-store";
import { lookUpSessionWithRetries, restoreStoredAuthSessionFromTauri } from "@/session/restore";
import { startSignInGate, type SignInGateHost } from "@/session/sign-in-gate";
import { commandCalls, installFakeShell, type FakeShell } from "./shell-fixture";
import { sessionFor, storedSession, storeSession } from "./service-fixture";

let shell: FakeShell | undefined;
let changes: ReturnType<typeof vi.fn>;

beforeEach(() => {
  window.localStorage.clear();
  changes = vi.fn();
  window.addEventListener(AUTH_SESSION_CHANGE_EVENT, changes);
});

afterEach(() => {
  window.removeEventListener(AUTH_SESSION_CHANGE_EVENT, changes);
  shell?.uninstall();
  shell = undefined;
  vi.unstubAllEnvs();
  vi.useRealTimers();
});

const mirrorWrites = () => commandCalls(shell!).filter((call) => call.name === "store_tauri_auth_session");

describe("the stored session", () => {
  it.each([
    ["not JSON", "{"],
    ["without tokenType", JSON.stringify({ ...sessionFor(1), tokenType: undefined })],
    ["with a number for a token", JSON.stringify({ ...sessionFor(1), accessToken: 5 })],
    ["a development session", JSON.stringify(sessionFor(1, { refreshToken: "dev-refresh-token:abc" }))],
  ])("%s is removed on read and the change fires", (_name, text) => {
    window.localStorage.setItem(AUTH_SESSION_STORAGE_KEY, text);
    expect(getStoredAuthSession()).toBeNull();
    expect(window.localStorage.getItem(AUTH_SESSION_STORAGE_KEY)).toBeNull();
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it("inside the shell a bad local copy is removed but the mirror keeps its row", async () => {
    shell = installFakeShell();
    window.localStorage.setItem(AUTH_SESSION_STORAGE_KEY, JSON.stringify({ ...sessionFor(1), tokenType: undefined }));
    expect(getStoredAuthSession()).toBeNull();
    expect(changes).toHaveBeenCalledTimes(1);
    await Promise.resolve();
    expect(commandCalls(shell)).toEqual([]);
  });

  it("stores with save times, mirrors, announces, and does nothing for the same session again", async () => {
    shell = installFakeShell();
    setStoredAuthSession(sessionFor(1));
    expect(storedSession()).toMatchObject({ accessToken: "access-1", savedAt: expect.any(String), savedAtMs: expect.any(Number) });
    setStoredAuthSession(sessionFor(1, { user: { id: "other" } }));
    await waitUntil(() => expect(mirrorWrites()).toHaveLength(1));
    expect(JSON.parse(mirrorWrites()[0].args.input.sessionJson)).toEqual(storedSession());
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it("waits for the mirror, keeps the old save times of an equal session, and announces only a change of text", async () => {
    shell = installFakeShell();
    const first = await setStoredAuthSessionAndWaitForTauriMirror(sessionFor(1));
    expect(mirrorWrites()).toHaveLength(1);
    const again = await setStoredAuthSessionAndWaitForTauriMirror(sessionFor(1));
    expect(again).toEqual(first);
    expect(changes).toHaveBeenCalledTimes(1);
    expect(mirrorWrites()).toHaveLength(2);
  });

  it("a failing mirror write leaves the session stored", async () => {
    shell = installFakeShell();
    shell.fail("store_tauri_auth_session", "disk full");
    await expect(setStoredAuthSessionAndWaitForTauriMirror(sessionFor(1))).resolves.toMatchObject({ accessToken: "access-1" });
    expect(getStoredAuthSession()).toMatchObject({ accessToken: "access-1" });
  });

  it("clearing removes the key, clears the mirror and announces only when there was a record", async () => {
    shell = installFakeShell();
    clearStoredAuthSession();
    expect(changes).not.toHaveBeenCalled();
    storeSession(sessionFor(1));
    clearStoredAuthSession();
    expect(changes).toHaveBeenCalledTimes(1);
    await waitUntil(() => expect(commandCalls(shell!).filter((call) => call.name === "clear_tauri_auth_session")).toHaveLength(2));
  });

  it("takes the client type from the session, else from the runtime", () => {
    expect(getAuthClientType()).toBe("WEB");
    shell = installFakeShell();
    expect(getAuthClientType()).toBe("TAURI");
    storeSession(sessionFor(1, { clientType: "WEB" }));
    expect(getAuthClientType()).toBe("WEB");
  });
});

describe("restoring at page start", () => {
  it("clears a session whose refresh token has passed, here and in the mirror", async () => {
    shell = installFakeShell();
    storeSession(sessionFor(1, { refreshTokenExpiresAt: new Date(Date.now() - 1000).toISOString() }));
    await expect(restoreStoredAuthSessionFromTauri()).resolves.toBeNull();
    expect(storedSession()).toBeNull();
    await waitUntil(() => expect(commandCalls(shell!).map((call) => call.name)).toContain("clear_tauri_auth_session"));
  });

  it("writes a live session to the mirror again and gives it", async () => {
    shell = installFakeShell();
    storeSession(sessionFor(2));
    await expect(restoreStoredAuthSessionFromTauri()).resolves.toMatchObject({ accessToken: "access-2" });
    expect(mirrorWrites()).toHaveLength(1);
  });

  it("with the mirror holding a session and localStorage empty, the shipped pages count as signed out", async () => {
    shell = installFakeShell();
    shell.setReply("read_tauri_auth_session", { savedAt: "", sessionJson: JSON.stringify(sessionFor(3)) });
    await expect(restoreStoredAuthSessionFromTauri()).resolves.toBeNull();
    expect(commandCalls(shell).map((call) => call.name)).not.toContain("read_tauri_auth_session");
  });

  it("with adoption switched on, a newer mirror wins and is copied back", async () => {
    vi.stubEnv("NEXT_PUBLIC_TEROA_TAURI_AUTH_MIRROR_RESTORE", "true");
    shell = installFakeShell();
    storeSession(sessionFor(1, { savedAtMs: 1000 }));
    const mirrored = JSON.stringify(sessionFor(5, { savedAtMs: Date.now() + 10_000 }));
    shell.setReply("read_tauri_auth_session", { savedAt: "", sessionJson: mirrored });
    await expect(restoreStoredAuthSessionFromTauri()).resolves.toMatchObject({ accessToken: "access-5" });
    expect(window.localStorage.getItem(AUTH_SESSION_STORAGE_KEY)).toBe(mirrored);
  });

  it("looks a few more times inside the shell before it gives up", async () => {
    vi.useFakeTimers();
    shell = installFakeShell();
    const found = lookUpSessionWithRetries();
    await vi.advanceTimersByTimeAsync(500);
    storeSession(sessionFor(4));
    await vi.advanceTimersByTimeAsync(250);
    await expect(found).resolves.toMatchObject({ accessToken: "access-4" });
  });
});

describe("the sign-in gate", () => {
  function host(path: string) {
    const moves: string[] = [];
    const replaced: string[] = [];
    const stops = vi.fn(async () => {});
    let current = path;
    const gateHost: SignInGateHost = {
      path: () => current,
      navigate: (to) => moves.push(to),
      replaceAddress: (to) => {
        replaced.push(to);
        current = to;
      },
      stopSurfaces: stops,
    };
    return { gateHost, moves, replaced, stops };
  }

  it("on an app page without a session stops the surfaces and goes to /login, replacing the address when that did not take", async () => {
    shell = installFakeShell();
    const { gateHost, moves, replaced, stops } = host("/app/settings");
    const stop = startSignInGate(gateHost);
    await waitUntil(() => expect(moves).toEqual(["/login"]));
    expect(stops).toHaveBeenCalled();
    await waitUntil(() => expect(replaced).toEqual(["/login"]));
    stop();
  });

  it("on /login with a session moves to /app/", async () => {
    shell = installFakeShell();
    storeSession(sessionFor(1));
    const { gateHost, moves, stops } = host("/login");
    const stop = startSignInGate(gateHost);
    await waitUntil(() => expect(moves).toEqual(["/app/"]));
    expect(stops).not.toHaveBeenCalled();
    stop();
  });

  it.each([
    ["a sign-out on this page", () => clearStoredAuthSession()],
    [
      // Another window's removal reaches this one only as a storage event.
      "a session removed in another window",
      () => {
        window.localStorage.removeItem("teroa-auth-session");
        window.dispatchEvent(new StorageEvent("storage", { key: "teroa-auth-session", oldValue: "{}", newValue: null }));
      },
    ],
  ])("%s stops the surfaces and leaves the app page", async (_name, removeSession) => {
    shell = installFakeShell();
    storeSession(sessionFor(1));
    const { gateHost, moves, stops } = host("/app/");
    const stop = startSignInGate(gateHost);
    // A stored session settles the first check within the microtasks before the next task.
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(moves).toEqual([]);
    removeSession();
    await waitUntil(() => expect(moves).toEqual(["/login"]));
    expect(stops).toHaveBeenCalled();
    stop();
  });

  it("the real stop clears the room, switches the flag off and closes the widget windows", async () => {
    shell = installFakeShell();
    const { stopTauriAuthenticatedSurfaces } = await import("@/launch/authenticated-surfaces");
    await stopTauriAuthenticatedSurfaces();
    const names = commandCalls(shell).map((call) => call.name);
    expect(names).toEqual(expect.arrayContaining(["clear_active_project_room", "set_authenticated_surfaces_enabled", "close_all_widget_windows"]));
    expect(shell.state().authenticatedSurfaces).toBe(false);
  });
});
