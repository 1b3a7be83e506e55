import { describe, expect, it } from "vitest";
import {
  cancelRoomInvitation,
  createGroupChat,
  groupChatBody,
  handleQuery,
  leaveChat,
  listRoomInvitations,
  searchByHandle,
  sendRoomInvitation,
  splitRequests,
} from "@/chat/people";
import { scriptedService } from "../chat/chat-fixture";

const sora = { userId: "user-4", name: "Sora Lee", teroaId: "sora" };

describe("finding someone by handle", () => {
  it.each([
    ["@sora", "sora"],
    ["  @sora  ", "sora"],
    ["sora", "sora"],
    ["@@sora", "@sora"],
    ["@ sora", "sora"],
    ["", ""],
    ["  @ ", ""],
  ])("%j looks for %j", (typed, handle) => {
    expect(handleQuery(typed)).toBe(handle);
  });

  it.each([
    ["found", 200, { kind: "found", user: { userId: "user-4", name: "Sora Lee", teroaId: "sora" } }],
    ["an unknown handle (404)", 404, { kind: "none" }],
    ["a service failure", 503, { kind: "failed" }],
    ["a refused request", 401, { kind: "failed" }],
  ])("%s", async (_case, status, expected) => {
    const service = scriptedService();
    if (status === 200) service.reply("GET /api/friends/search", { userId: "user-4", name: "Sora Lee", teroaId: "sora" });
    else service.fail("GET /api/friends/search", status);
    expect(await searchByHandle(service.request, "@sora")).toEqual(expected);
    expect(service.calls.map((call) => call.path)).toEqual(["/api/friends/search?teroaId=sora"]);
  });

  it("asks nothing for a blank handle, and escapes what it sends", async () => {
    const service = scriptedService();
    expect(await searchByHandle(service.request, " @ ")).toBeNull();
    expect(service.calls).toEqual([]);
    await searchByHandle(service.request, "@a&b c");
    expect(service.calls[0].path).toBe("/api/friends/search?teroaId=a%26b%20c");
  });
});

describe("friend requests", () => {
  it("those the user sent wait; the others can be answered", () => {
    const rows = [
      { id: "r1", requesterId: "user-4", requesterName: "Sora" },
      { id: "r2", requesterId: "me", receiverName: "Hana" },
    ];
    const { received, sent } = splitRequests(rows, "me");
    expect(received.map((row) => row.id)).toEqual(["r1"]);
    expect(sent.map((row) => row.id)).toEqual(["r2"]);
    // Without the user's id nothing counts as the user's own.
    expect(splitRequests(rows, null).received).toHaveLength(2);
  });
});

describe("group chats", () => {
  const members = [sora, { userId: "user-5", name: "Hana Kim" }, { userId: "user-6", name: "Yuki" }, { userId: "user-7", name: "Joon" }];

  it.each([
    ["a typed name, trimmed", "  Launch crew ", members.slice(0, 2), "Launch crew"],
    ["no name: the first three members", "   ", members, "Sora Lee, Hana Kim, Yuki"],
    ["no name, two members", "", members.slice(0, 2), "Sora Lee, Hana Kim"],
  ])("%s", (_case, typed, chosen, name) => {
    expect(groupChatBody(chosen, typed)).toEqual({ memberUserIds: chosen.map((member) => member.userId), name });
  });

  it("creates the group with its members and name; one member is not a group", async () => {
    const service = scriptedService();
    service.reply("POST /api/chat/group-rooms", { id: "group-9", chatType: "GROUP", status: "ACTIVE", name: "Launch crew" });
    expect(await createGroupChat(service.request, [sora], "Solo")).toBeNull();
    expect(service.calls).toEqual([]);
    const room = await createGroupChat(service.request, members.slice(0, 2), "Launch crew");
    expect(room?.id).toBe("group-9");
    expect(service.calls).toEqual([
      { method: "POST", path: "/api/chat/group-rooms", body: { memberUserIds: ["user-4", "user-5"], name: "Launch crew" }, headers: undefined },
    ]);
  });

  it("a reply without a chat counts as none", async () => {
    const service = scriptedService();
    service.reply("POST /api/chat/group-rooms", {});
    expect(await createGroupChat(service.request, members, "")).toBeNull();
  });

  it("leaving posts to the chat's leave, and a failure reaches the caller", async () => {
    const service = scriptedService();
    await leaveChat(service.request, "group/9");
    expect(service.calls.map((call) => `${call.method} ${call.path}`)).toEqual(["POST /api/chat/rooms/group%2F9/leave"]);
    service.fail("POST /api/chat/rooms/group%2F9/leave");
    await expect(leaveChat(service.request, "group/9")).rejects.toThrow();
  });
});

describe("project-room invitations from a room's chat", () => {
  it("sends a member invitation for a friend", async () => {
    const service = scriptedService();
    service.reply("POST /api/project-rooms/room-1/invitations", { id: "inv-1", inviteeUserId: "user-4", status: "PENDING" });
    const outcome = await sendRoomInvitation(service.request, "room-1", "user-4");
    expect(outcome).toEqual({ ok: true, invitation: { id: "inv-1", inviteeUserId: "user-4", status: "PENDING" } });
    expect(service.calls[0]).toMatchObject({ method: "POST", path: "/api/project-rooms/room-1/invitations", body: { inviteeUserId: "user-4", role: "MEMBER" } });
  });

  it.each([
    ["the service allows friends only", { code: "PROJECT_403_003", status: 403 }, "chat.people.invite.friendOnly"],
    ["any other failure", { status: 500 }, "chat.people.invite.failed"],
  ])("%s", async (_case, failure, notice) => {
    const request = async () => {
      throw Object.assign(new Error("refused"), failure);
    };
    expect(await sendRoomInvitation(request, "room-1", "user-4")).toEqual({ ok: false, notice });
  });

  it("lists only pending invitations, and cancels one", async () => {
    const service = scriptedService();
    service.reply("GET /api/project-rooms/room-1/invitations", [
      { id: "inv-1", status: "PENDING" },
      { id: "inv-2", status: "CANCELED" },
      { id: "inv-3" },
      { status: "PENDING" },
    ]);
    expect((await listRoomInvitations(service.request, "room-1")).map((row) => row.id)).toEqual(["inv-1", "inv-3"]);
    await cancelRoomInvitation(service.request, "inv-1");
    expect(service.calls.at(-1)).toMatchObject({ method: "PATCH", path: "/api/invitations/inv-1/cancel" });
  });
});
