// The fake service's chat, friends and voice: a project room chat, a direct and a group chat with
// messages in the service's shape, friends, one request each way, and voice rooms that open,
// fill and end as the pages ask.
import { agentReplyExtras, sampleCitations } from "./routes-chat-messages.mjs";

export function chatRoutes(data) {
  const chat = chatSample(data);
  const find = (id) => chat.voiceRooms.find((room) => room.id === id);
  const byQuery = (query) =>
    chat.voiceRooms.filter(
      (room) => room.status === "OPEN" && ((query.get("chatRoomId") && room.chatRoomId === query.get("chatRoomId")) || (query.get("roomId") && room.roomId === query.get("roomId"))),
    );
  const participant = (status, micStatus = "UNMUTED") => ({ userId: data.user.id, userName: data.user.name, status, micStatus });
  return [
    ["GET", "/api/chat/rooms", () => data.page(chat.rooms)],
    ["POST", "/api/project-rooms/:roomId/chat-room", ({ params }) => {
      const found = chat.rooms.find((room) => room.chatType === "ROOM" && room.roomId === params.roomId);
      if (found) return found;
      const created = { id: `chat-room-${params.roomId}`, chatType: "ROOM", roomId: params.roomId, status: "ACTIVE", name: "대화" };
      chat.rooms.push(created);
      return created;
    }],
    ["POST", "/api/chat/direct-rooms", ({ body }) => chat.rooms.find((room) => room.chatType === "DIRECT" && room.peerUserId === body?.targetUserId) ?? chat.rooms[1]],
    ["POST", "/api/chat/group-rooms", ({ body }) => {
      const created = { id: `group-${chat.rooms.length + 1}`, chatType: "GROUP", status: "ACTIVE", name: body?.name ?? "" };
      chat.rooms.push(created);
      return created;
    }],
    ["GET", "/api/chat/rooms/:chatRoomId/messages", ({ params }) => chat.messages.filter((message) => message.chatRoomId === params.chatRoomId)],
    ["POST", "/api/chat/rooms/:chatRoomId/messages", ({ params, body }) => {
      const sequence = chat.messages.filter((message) => message.chatRoomId === params.chatRoomId).length + 1;
      const message = {
        id: `message-${params.chatRoomId}-${sequence}`,
        chatRoomId: params.chatRoomId,
        roomSequence: sequence,
        createdAt: new Date().toISOString(),
        messageType: body?.messageType ?? "TEXT",
        clientMessageId: body?.clientMessageId,
        body: body?.body ?? {},
        sender: { id: data.user.id, name: data.user.name, type: "USER" },
      };
      chat.messages.push(message);
      return message;
    }],
    ["POST", "/api/project-rooms/:roomId/agent/commands", ({ params, body }) => {
      const chatRoom = chat.rooms.find((room) => room.chatType === "ROOM" && room.roomId === params.roomId);
      const sequence = chat.messages.filter((message) => message.chatRoomId === chatRoom?.id).length + 1;
      const extras = agentReplyExtras(body?.mode);
      const message = {
        id: `agent-${sequence}`,
        chatRoomId: chatRoom?.id ?? "",
        roomSequence: sequence,
        createdAt: new Date().toISOString(),
        messageType: "AGENT_RESPONSE",
        body: { text: `(${body?.mode}) ${body?.message}`, citations: extras.citations },
        sender: { id: "agent", name: "Teroa", type: "AGENT" },
      };
      chat.messages.push(message);
      return { message, suggestions: extras.suggestions };
    }],
    ["GET", "/api/friends", () => chat.friends],
    ["GET", "/api/friend-requests", () => chat.requests],
    ["GET", "/api/voice/rooms", ({ query }) => byQuery(query)],
    ["POST", "/api/voice/rooms", ({ body }) => {
      const open = chat.voiceRooms.find(
        (room) => room.status === "OPEN" && ((body?.chatRoomId && room.chatRoomId === body.chatRoomId) || (body?.roomId && room.roomId === body.roomId)),
      );
      if (open) {
        if (!open.participants.some((entry) => entry.userId === data.user.id)) open.participants.push(participant("JOINED"));
        return open;
      }
      const room = {
        id: `voice-${chat.voiceRooms.length + 1}`,
        status: "OPEN",
        chatRoomId: body?.chatRoomId ?? null,
        roomId: body?.roomId ?? null,
        createdByUserId: data.user.id,
        createdAt: new Date().toISOString(),
        participants: [participant("JOINED")],
      };
      chat.voiceRooms.push(room);
      return room;
    }],
    ["GET", "/api/voice/rooms/:voiceRoomId", ({ params }) => find(params.voiceRoomId) ?? { status: 404, error: { code: "NOT_FOUND", message: "No such voice room" } }],
    // No media server here: the token names none, so a page stops before it would connect.
    ["POST", "/api/voice/rooms/:voiceRoomId/token", ok({ serverUrl: "", token: "" })],
    ["PATCH", "/api/voice/rooms/:voiceRoomId/mic", ({ params, body }) => {
      const room = find(params.voiceRoomId);
      const me = room?.participants.find((entry) => entry.userId === data.user.id);
      if (me) me.micStatus = body?.micStatus ?? me.micStatus;
      return room ?? null;
    }],
    ...["leave", "decline", "end"].map((name) => ["PATCH", `/api/voice/rooms/:voiceRoomId/${name}`, ({ params }) => {
      const room = find(params.voiceRoomId);
      if (!room) return null;
      if (name === "leave") room.participants = room.participants.filter((entry) => entry.userId !== data.user.id);
      else room.status = "ENDED";
      return room;
    }]),
  ];
}

const ok = (value) => () => value;

function chatSample(data) {
  if (data.chat) return data.chat;
  const minutesAgo = (minutes) => new Date(Date.now() - minutes * 60_000).toISOString();
  const user = { id: data.user.id, name: data.user.name, type: "USER" };
  const mina = { id: "user-2", name: "김민아", type: "USER" };
  const joon = { id: "user-3", name: "Joon Park", type: "USER" };
  const roomChat = `chat-room-${data.room.id}`;
  const message = (chatRoomId, sequence, sender, text, minutes, messageType = "TEXT") => ({
    id: `message-${chatRoomId}-${sequence}`,
    chatRoomId,
    roomSequence: sequence,
    createdAt: minutesAgo(minutes),
    messageType,
    body: { text },
    sender,
  });
  data.chat = {
    rooms: [
      { id: roomChat, chatType: "ROOM", roomId: data.room.id, status: "ACTIVE", name: `${data.room.name} 대화` },
      { id: "chat-direct-1", chatType: "DIRECT", status: "ACTIVE", name: "김민아", peerUserId: mina.id },
      { id: "chat-group-1", chatType: "GROUP", status: "ACTIVE", name: "Design crew" },
      { id: "chat-old", chatType: "DIRECT", status: "ARCHIVED", name: "Old chat" },
    ],
    messages: [
      message(roomChat, 1, mina, "계약서 초안 올려 두었어요. 금요일까지 검토 부탁드려요.", 95),
      message(roomChat, 2, user, "확인했습니다. 오늘 오후에 의견 드릴게요.", 80),
      { ...message(roomChat, 3, { id: "agent", name: "Teroa", type: "AGENT" }, "초안에서 지급 조건과 납기일이 아직 비어 있습니다.", 78, "AGENT_RESPONSE"), body: { text: "초안에서 지급 조건과 납기일이 아직 비어 있습니다.", citations: sampleCitations() } },
      message(roomChat, 4, joon, "Shared the revised schedule in the resources tab.", 30),
      message("chat-direct-1", 1, mina, "내일 10시 회의 괜찮으세요?", 12),
      message("chat-direct-1", 2, user, "네, 좋아요!", 10),
      message("chat-group-1", 1, joon, "New icons are up for review 🎨", 200),
    ],
    friends: [
      { userId: mina.id, name: mina.name, teroaId: "mina", avatarUrl: null, acceptedAt: minutesAgo(10_000) },
      { userId: joon.id, name: joon.name, teroaId: "joon", avatarUrl: null, acceptedAt: minutesAgo(20_000) },
    ],
    requests: [
      { id: "request-1", requesterId: "user-4", requesterName: "Sora Lee", receiverId: data.user.id, receiverName: data.user.name, status: "PENDING" },
      { id: "request-2", requesterId: data.user.id, requesterName: data.user.name, receiverId: "user-5", receiverName: "Hana Kim", status: "PENDING" },
    ],
    voiceRooms: [],
  };
  return data.chat;
}
