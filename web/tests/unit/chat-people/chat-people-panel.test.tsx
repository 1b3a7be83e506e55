import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { ChatPage } from "@/app-pages/chat/ChatPage";
import { I18nProvider } from "@/i18n/i18n-provider";
import { LOCALE_STORAGE_KEY } from "@/i18n/locale";
import type { RealtimeClient } from "@/realtime/client";
import { createFakeVoiceClient } from "@/voice/fake-voice-client";
import { message, scriptedService, type ScriptedService } from "../chat/chat-fixture";

const realtime: RealtimeClient = { subscribe: () => () => {}, publish: () => false, isOpen: () => true, onReconnect: () => () => {} };

let service: ScriptedService;
let rooms: Record<string, unknown>[];

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  service = scriptedService();
  rooms = [
    { id: "chat-room", chatType: "ROOM", roomId: "room-1", status: "ACTIVE", name: "Launch 대화" },
    { id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: "Mina" },
    { id: "group-1", chatType: "GROUP", status: "ACTIVE", name: "Design crew" },
  ];
  service.reply("GET /api/me", { id: "me", teroaId: "me-handle" });
  service.reply("GET /api/chat/rooms", () => ({ items: rooms }));
  service.reply("GET /api/chat/rooms/dm-1/messages", [message(1, { chatRoomId: "dm-1", body: { text: "hi from Mina" } })]);
  service.reply("GET /api/chat/rooms/group-1/messages", []);
  service.reply("GET /api/chat/rooms/chat-room/messages", []);
  service.reply("GET /api/friends", [
    { userId: "user-2", name: "Mina", teroaId: "mina" },
    { userId: "user-3", name: "Joon", teroaId: "joon" },
  ]);
  service.reply("GET /api/friend-requests", [
    { id: "req-1", requesterId: "user-4", requesterName: "Sora Lee", receiverId: "me", status: "PENDING" },
    { id: "req-2", requesterId: "me", receiverId: "user-5", receiverName: "Hana Kim", status: "PENDING" },
  ]);
});

afterEach(cleanup);

const show = async (search = "?friends=1") => {
  render(
    <I18nProvider>
      <ChatPage search={search} request={service.request} realtime={realtime} hasFocus={() => true} voiceClient={createFakeVoiceClient()} />
    </I18nProvider>,
  );
  return screen.findByRole("complementary", { name: "People" });
};
const sent = (method: string, path: string) => service.calls.filter((call) => call.method === method && call.path === path);

describe("the people panel", () => {
  it("opens with friends=1 and finds someone by handle", async () => {
    service.reply("GET /api/friends/search", { userId: "user-6", name: "Yuki", teroaId: "yuki" });
    const panel = await show();
    fireEvent.input(within(panel).getByRole("textbox", { name: "Find a friend" }), { target: { value: " @yuki " } });
    fireEvent.click(within(panel).getByRole("button", { name: "Search" }));
    const add = await within(panel).findByRole("button", { name: "Add friend" });
    expect(service.calls.some((call) => call.path === "/api/friends/search?teroaId=yuki")).toBe(true);
    fireEvent.click(add);
    expect(await within(panel).findByRole("button", { name: "Requested" })).toBeTruthy();
    expect(sent("POST", "/api/friend-requests")[0].body).toEqual({ teroaId: "yuki" });
  });

  it.each([
    ["a friend", { userId: "user-3", name: "Joon", teroaId: "joon" }, "Already a friend"],
    ["someone the user already asked", { userId: "user-5", name: "Hana Kim", teroaId: "hana" }, "Waiting"],
  ])("finding %s offers no second request", async (_case, user, text) => {
    service.reply("GET /api/friends/search", user);
    const panel = await show();
    await within(panel).findByText("Joon");
    fireEvent.input(within(panel).getByRole("textbox", { name: "Find a friend" }), { target: { value: `@${user.teroaId}` } });
    fireEvent.click(within(panel).getByRole("button", { name: "Search" }));
    const row = await waitFor(() => {
      const found = panel.querySelector(".chat-people-found");
      expect(found).toBeTruthy();
      return found as HTMLElement;
    });
    expect(row.textContent).toContain(text);
    expect(within(row).queryByRole("button")).toBeNull();
  });

  it.each([
    [404, "No such user."],
    [503, "Search isn't available right now. Try again shortly."],
  ])("a search answered %s says %j", async (status, text) => {
    service.fail("GET /api/friends/search", status);
    const panel = await show();
    fireEvent.input(within(panel).getByRole("textbox", { name: "Find a friend" }), { target: { value: "@nobody" } });
    fireEvent.click(within(panel).getByRole("button", { name: "Search" }));
    expect(await within(panel).findByText(text)).toBeTruthy();
  });

  it("answers others' requests and shows the user's own as waiting", async () => {
    const panel = await show();
    expect(await within(panel).findByText("Sora Lee")).toBeTruthy();
    expect(within(panel).getByText("Hana Kim").parentElement?.textContent).toContain("Waiting");
    fireEvent.click(within(panel).getByRole("button", { name: "Accept" }));
    await waitFor(() => expect(sent("PATCH", "/api/friend-requests/req-1/accept")).toHaveLength(1));
    expect(await within(panel).findByText("Friend request accepted.")).toBeTruthy();
  });

  it("removes a friend on the second press only", async () => {
    const panel = await show();
    fireEvent.click(await within(panel).findByRole("button", { name: "Remove Joon from friends" }));
    expect(sent("DELETE", "/api/friends/user-3")).toHaveLength(0);
    fireEvent.click(within(panel).getByRole("button", { name: "Press again to remove Joon from friends" }));
    await waitFor(() => expect(sent("DELETE", "/api/friends/user-3")).toHaveLength(1));
  });

  it("starts a direct chat with a friend", async () => {
    service.reply("POST /api/chat/direct-rooms", { id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: "Mina" });
    const panel = await show("?friends=1&mode=room&roomId=room-1");
    fireEvent.click(await within(panel).findByRole("button", { name: "Chat with Mina" }));
    expect(await screen.findByText("hi from Mina")).toBeTruthy();
    expect(sent("POST", "/api/chat/direct-rooms")[0].body).toEqual({ targetUserId: "user-2" });
  });

  it("creates a group of two or more and shows it; then leaves it on the second press", async () => {
    service.reply("POST /api/chat/group-rooms", (body) => {
      const room = { id: "group-9", chatType: "GROUP", status: "ACTIVE", name: (body as { name: string }).name };
      rooms = [...rooms, room];
      return room;
    });
    service.reply("GET /api/chat/rooms/group-9/messages", []);
    service.reply("POST /api/chat/rooms/group-9/leave", () => {
      rooms = rooms.filter((room) => room.id !== "group-9");
      return null;
    });
    const panel = await show();
    const create = within(panel).getByRole("button", { name: "Create group" }) as HTMLButtonElement;
    fireEvent.click(await within(panel).findByRole("checkbox", { name: "Add Mina to the group" }));
    expect(create.disabled).toBe(true);
    fireEvent.click(within(panel).getByRole("checkbox", { name: "Add Joon to the group" }));
    expect(create.disabled).toBe(false);
    fireEvent.input(within(panel).getByRole("textbox", { name: "Group name" }), { target: { value: "  Launch crew " } });
    fireEvent.click(create);
    expect(await screen.findByRole("heading", { name: "Launch crew" })).toBeTruthy();
    expect(sent("POST", "/api/chat/group-rooms")[0].body).toEqual({ memberUserIds: ["user-2", "user-3"], name: "Launch crew" });

    fireEvent.click(within(panel).getByRole("button", { name: "Leave chat" }));
    expect(sent("POST", "/api/chat/rooms/group-9/leave")).toHaveLength(0);
    fireEvent.click(within(panel).getByRole("button", { name: "Press again to leave" }));
    await waitFor(() => expect(screen.queryByRole("heading", { name: "Launch crew" })).toBeNull());
    expect(sent("POST", "/api/chat/rooms/group-9/leave")).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Launch crew" })).toBeNull();
  });

  it("invites a friend to the group on screen", async () => {
    const panel = await show("?friends=1");
    fireEvent.click(await screen.findByRole("button", { name: "Design crew" }));
    fireEvent.click(await within(panel).findByRole("button", { name: "Invite Joon to this chat" }));
    await waitFor(() => expect(sent("POST", "/api/chat/rooms/group-1/members")).toHaveLength(1));
    expect(sent("POST", "/api/chat/rooms/group-1/members")[0].body).toEqual({ memberUserIds: ["user-3"] });
    expect(await within(panel).findByText("Joon was invited to the chat.")).toBeTruthy();
  });

  it("in a project room's chat sends and cancels room invitations, and offers no leave", async () => {
    let invitations: Record<string, unknown>[] = [{ id: "inv-1", inviteeUserId: "user-9", inviteeName: "Old Friend", status: "PENDING" }];
    service.reply("GET /api/project-rooms/room-1/invitations", () => invitations);
    service.reply("POST /api/project-rooms/room-1/invitations", (body) => {
      const invitation = { id: "inv-2", inviteeUserId: (body as { inviteeUserId: string }).inviteeUserId, inviteeName: "Mina", status: "PENDING" };
      invitations = [...invitations, invitation];
      return invitation;
    });
    const panel = await show("?friends=1&mode=room&roomId=room-1");
    expect(await within(panel).findByText("Old Friend")).toBeTruthy();
    expect(within(panel).queryByRole("button", { name: "Leave chat" })).toBeNull();
    fireEvent.click(within(panel).getByRole("button", { name: "Invite Mina to the project room" }));
    expect(await within(panel).findByRole("button", { name: "Cancel the invitation to Mina" })).toBeTruthy();
    expect(sent("POST", "/api/project-rooms/room-1/invitations")[0].body).toEqual({ inviteeUserId: "user-2", role: "MEMBER" });
    expect((within(panel).getByRole("button", { name: "Invite Mina to the project room" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(panel).getByRole("button", { name: "Cancel the invitation to Old Friend" }));
    await waitFor(() => expect(within(panel).queryByText("Old Friend")).toBeNull());
    expect(sent("PATCH", "/api/invitations/inv-1/cancel")).toHaveLength(1);
  });

  it("says when the service allows friends only", async () => {
    service.reply("GET /api/project-rooms/room-1/invitations", []);
    const refusal = Object.assign(new Error("friends only"), { status: 403, code: "PROJECT_403_003" });
    const request = service.request;
    service.request = async (method, path, options) => {
      if (method === "POST" && path.endsWith("/invitations")) throw refusal;
      return request(method, path, options);
    };
    const panel = await show("?friends=1&mode=room&roomId=room-1");
    fireEvent.click(await within(panel).findByRole("button", { name: "Invite Joon to the project room" }));
    expect(await within(panel).findByText("Only friends can be invited.")).toBeTruthy();
  });
});
