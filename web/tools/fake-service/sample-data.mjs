// The sample data the fake service answers with: one signed-in user with a little of everything.
// Items a bubble can pin, confirm or hide carry UUID ids, as the service's do: the widget sends
// item states only for those.
export function sampleData() {
  const now = new Date().toISOString();
  const user = { id: "user-1", name: "Sample User", email: "sample@example.com", locale: "ko", teroaId: "sample", avatarUrl: null };
  const room = { id: "room-1", name: "Sample project room", description: "A room with sample data", status: "ACTIVE", createdAt: now };
  const page = (items) => ({ hasNext: false, items, page: 0, size: Math.max(items.length, 20), totalPages: 1 });
  return {
    user,
    room,
    page,
    session: () => ({
      accessToken: `fake-access-${Date.now()}`,
      clientType: "TAURI",
      expiresAt: new Date(Date.now() + 3600_000).toISOString(),
      refreshToken: `fake-refresh-${Date.now()}`,
      refreshTokenExpiresAt: new Date(Date.now() + 30 * 86400_000).toISOString(),
      tokenType: "Bearer",
      user,
    }),
    tasks: [
      { id: "5b1c7a32-2f0e-4c1d-9a47-1e6f0b8d2c01", title: "Write the weekly report", status: "TODO", dueAt: now, roomId: null, assigneeUserId: user.id, updatedAt: now },
      { id: "5b1c7a32-2f0e-4c1d-9a47-1e6f0b8d2c02", title: "Review the contract draft", status: "IN_PROGRESS", dueAt: null, roomId: room.id, assigneeUserId: null, updatedAt: now },
    ],
    memos: [{ id: "8d3e5f10-6a2b-4c7e-8f19-3b2a1c0d4e01", body: "Call the client back about the schedule", status: "ACTIVE", createdAt: now, updatedAt: now }],
    schedules: [{ id: "c4a9e2b6-7d13-4f58-a0b2-9e8d7c6b5a01", title: "Team meeting", startsAt: now, endsAt: now, allDay: false, roomId: room.id }],
    chatRooms: [{ id: "chat-1", name: "Sample chat", type: "GROUP", unreadCount: 1, lastMessage: { body: "Hello there", sequence: 1 } }],
    messages: [{ id: "message-1", body: "Hello there", sequence: 1, senderId: "user-2", senderName: "Colleague", createdAt: now, messageType: "TEXT" }],
    notifications: [{ id: "e7f1a3c5-9b2d-4e6f-b8a0-1c3e5a7b9d01", title: "Welcome", body: "Sample data is loaded", status: "UNREAD", sourceType: "SYSTEM", createdAt: now }],
    friends: [{ userId: "user-2", name: "Colleague", teroaId: "colleague", avatarUrl: null, acceptedAt: now }],
    resources: [{ id: "resource-1", title: "plan.md", name: "plan.md", status: "READY", contentType: "text/markdown", size: 120, createdAt: now }],
    privacyConsents: { items: [{ consentType: "ACTIVITY_CONTEXT", enabled: false }, { consentType: "MANAGED_FOLDER", enabled: false }] },
  };
}
