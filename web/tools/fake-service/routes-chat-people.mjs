// The fake service's people around the chats: a small directory to find people by handle, friend
// requests that are sent, accepted and declined, friends that can be removed, chats that can be
// left or grown, and project-room invitations that are sent and cancelled. The chats, friends and
// requests themselves are those of routes-chat.mjs (data.chat), filled in by the time a request
// comes.
export function chatPeopleRoutes(data) {
  const people = peopleSample(data);
  const chat = () => data.chat ?? { rooms: [], friends: [], requests: [] };
  const notFound = (message) => ({ status: 404, error: { code: "USER_404_001", message } });
  const byHandle = (handle) => [...chat().friends, ...people.directory].find((person) => person.teroaId === handle);
  return [
    ["GET", "/api/friends/search", ({ query }) => {
      const found = byHandle(query.get("teroaId"));
      return found ? { userId: found.userId, name: found.name, teroaId: found.teroaId, avatarUrl: null } : notFound("No such user");
    }],
    ["POST", "/api/friend-requests", ({ body }) => {
      const found = byHandle(body?.teroaId);
      if (!found) return notFound("No such user");
      const request = {
        id: `request-${chat().requests.length + 1}-${found.userId}`,
        requesterId: data.user.id,
        requesterName: data.user.name,
        receiverId: found.userId,
        receiverName: found.name,
        status: "PENDING",
      };
      chat().requests.push(request);
      return request;
    }],
    ...["accept", "reject"].map((answer) => ["PATCH", `/api/friend-requests/:requestId/${answer}`, ({ params }) => {
      const requests = chat().requests;
      const index = requests.findIndex((row) => row.id === params.requestId);
      if (index < 0) return { status: 404, error: { code: "FRIEND_404_001", message: "No such request" } };
      const [row] = requests.splice(index, 1);
      if (answer === "accept") {
        const teroaId = people.directory.find((person) => person.userId === row.requesterId)?.teroaId ?? row.requesterId;
        chat().friends.push({ userId: row.requesterId, name: row.requesterName, teroaId, avatarUrl: null, acceptedAt: new Date().toISOString() });
      }
      return { ...row, status: answer === "accept" ? "ACCEPTED" : "REJECTED" };
    }]),
    ["DELETE", "/api/friends/:userId", ({ params }) => {
      const friends = chat().friends;
      const index = friends.findIndex((friend) => friend.userId === params.userId);
      if (index >= 0) friends.splice(index, 1);
      return null;
    }],
    ["POST", "/api/chat/rooms/:chatRoomId/leave", ({ params }) => {
      const room = chat().rooms.find((entry) => entry.id === params.chatRoomId);
      if (room) room.status = "LEFT";
      return null;
    }],
    ["POST", "/api/chat/rooms/:chatRoomId/members", ({ params, body }) => {
      const room = chat().rooms.find((entry) => entry.id === params.chatRoomId);
      if (room) room.memberUserIds = [...new Set([...(room.memberUserIds ?? []), ...(body?.memberUserIds ?? [])])];
      return room ?? null;
    }],
    ["GET", "/api/project-rooms/:roomId/invitations", ({ params }) =>
      people.invitations.filter((entry) => entry.roomId === params.roomId && entry.status === "PENDING")],
    ["POST", "/api/project-rooms/:roomId/invitations", ({ params, body }) => {
      const friend = chat().friends.find((entry) => entry.userId === body?.inviteeUserId);
      if (!friend) return { status: 403, error: { code: "PROJECT_403_003", message: "Only friends can be invited" } };
      const invitation = {
        id: `invitation-${people.invitations.length + 1}`,
        roomId: params.roomId,
        inviteeUserId: friend.userId,
        inviteeName: friend.name,
        inviteeTeroaId: friend.teroaId,
        role: body?.role ?? "MEMBER",
        status: "PENDING",
      };
      people.invitations.push(invitation);
      return invitation;
    }],
    ["PATCH", "/api/invitations/:id/cancel", ({ params }) => {
      const invitation = people.invitations.find((entry) => entry.id === params.id);
      if (invitation) invitation.status = "CANCELED";
      return invitation ?? null;
    }],
  ];
}

function peopleSample(data) {
  data.chatPeople ??= {
    // People who are not friends yet; the requests of routes-chat.mjs come from and go to two of them.
    directory: [
      { userId: "user-4", name: "Sora Lee", teroaId: "sora" },
      { userId: "user-5", name: "Hana Kim", teroaId: "hana" },
      { userId: "user-6", name: "佐藤 ゆき", teroaId: "yuki" },
    ],
    invitations: [],
  };
  return data.chatPeople;
}
