import { describe, expect, it, vi } from "vitest";
import { notificationTarget, type NotificationLookups } from "@/app-layout/notification-target";

function lookups(overrides: Partial<NotificationLookups> = {}): NotificationLookups {
  return {
    getAgentJob: vi.fn(async () => ({ jobType: "ANALYZE_RESOURCE", resourceId: "res 1" })),
    getResource: vi.fn(async (id: string) => ({ id, roomId: id === "res 1" ? "room-a" : null })),
    listChatRoomsForLookup: vi.fn(async () => [
      { id: "chat-room", chatType: "ROOM", projectRoomId: "room-a" },
      { id: "chat-direct", chatType: "DIRECT" },
    ]),
    selectChatRoom: vi.fn(),
    inShell: true,
    ...overrides,
  };
}

const failing = () => Promise.reject(new Error("down"));

describe("opening an inbox item", () => {
  it.each([
    ["an analysis job opens its room resource", { sourceType: "AGENT", sourceId: "job-1" }, {}, "/app/project-room-resources?roomId=room-a&resourceId=res%201"],
    ["another job goes to the inbox", { sourceType: "AGENT", sourceId: "job-1" }, { getAgentJob: async () => ({ jobType: "GENERATE_WBS" }) }, "/app/agent"],
    ["a job that can't be read goes to the inbox", { sourceType: "AGENT", sourceId: "job-1" }, { getAgentJob: failing }, "/app/agent"],
    ["a message without a chat", { sourceType: "MESSAGE" }, {}, "/app/chat"],
    ["a project room's chat", { sourceType: "MESSAGE", sourceId: "chat-room" }, {}, "/app/chat?mode=room&roomId=room-a"],
    ["a direct chat", { sourceType: "CHAT_INVITE", sourceId: "chat-direct" }, {}, "/app/chat?mode=direct"],
    ["a friend request", { sourceType: "FRIEND_REQUEST", sourceId: "u2" }, {}, "/app/chat?mode=direct&friends=1"],
    ["a personal resource", { sourceType: "COMMENT", sourceId: "res 2" }, {}, "/app/resources?resourceId=res%202"],
    ["a resource that can't be read", { sourceType: "RESOURCE", sourceId: "res 3" }, { getResource: failing }, "/app/resources?resourceId=res%203"],
    ["a resource notice without an id", { sourceType: "RESOURCE" }, {}, "/app/resources"],
  ] as const)("%s", async (_, item, overrides, expected) => {
    const target = await notificationTarget(lookups(overrides as Partial<NotificationLookups>), { id: "n", ...item });
    expect(target).toMatchObject({ kind: "address", address: expected });
  });

  it("keeps a direct chat chosen for the chat page, and answers an invitation in the panel", async () => {
    const given = lookups();
    await notificationTarget(given, { id: "n", sourceType: "MESSAGE", sourceId: "chat-direct" });
    expect(given.selectChatRoom).toHaveBeenCalledWith("chat-direct");
    // A room's chat names its project room, for the chat widget the shell opens instead.
    expect(await notificationTarget(given, { id: "n", sourceType: "MESSAGE", sourceId: "chat-room" })).toMatchObject({
      chatRoomId: "chat-room",
      projectRoomId: "room-a",
    });
    expect(await notificationTarget(given, { id: "n", sourceType: "ROOM_INVITE", sourceId: "i1" })).toEqual({ kind: "panel" });
  });
});
