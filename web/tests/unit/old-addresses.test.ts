import { describe, expect, it, vi } from "vitest";
import { handOffOldCommunication } from "@/app-pages/legacy-addresses";
import { returnPathFromState } from "@/app-pages/sign-in-return";

const base64 = (value: unknown) => btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(value))));

describe("the sign-in return path", () => {
  it.each([
    ["no state", null, "/app"],
    ["the plain login state", "login", "/app"],
    ["a return into the chat", base64({ returnTo: "/app/chat" }), "/app/chat"],
    ["a return with a query, URL-safe and unpadded", base64({ returnTo: "/app/calendar?roomId=방" }).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_"), "/app/calendar?roomId=방"],
    ["a return to the sign-in page", base64({ returnTo: "/login" }), "/app"],
    ["a return to another site", base64({ returnTo: "https://elsewhere.example/app" }), "/app"],
    ["a return that is not text", base64({ returnTo: 7 }), "/app"],
    ["a state that is not Base64 JSON", "%%%", "/app"],
  ])("%s", (_, state, expected) => {
    expect(returnPathFromState(state)).toBe(expected);
  });
});

describe("the old communication address", () => {
  it.each([
    [false, "?roomId=r%201", "/app/chat?mode=room&roomId=r%201", 0],
    [false, "", "/app/chat?mode=room", 0],
    [true, "?roomId=r1", "/app/project-room-work?roomId=r1", 1],
    [true, "", "/app", 1],
  ])("inside the shell: %s, query %s, goes to %s", async (inShell, search, expected, opens) => {
    const handOff = { inShell, openChatWidget: vi.fn(async () => Promise.reject(new Error("no widget"))), replace: vi.fn() };
    await handOffOldCommunication(search, handOff);
    expect(handOff.replace).toHaveBeenCalledWith(expected);
    expect(handOff.openChatWidget).toHaveBeenCalledTimes(opens);
  });
});
