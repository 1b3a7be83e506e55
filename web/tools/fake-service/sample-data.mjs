// The sample data the fake service answers with: one signed-in user with a little of everything.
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
      { id: "task-1", title: "Write the weekly report", status: "TODO", dueAt: now, roomId: null, assigneeUserId: user.id, updatedAt: now },
      { id: "task-2", title: "Review the contract draft", status: "IN_PROGRESS", dueAt: null, roomId: room.id, assigneeUserId: null, updatedAt: now },
    ],
    memos: [{ id: "memo-1", body: "Call the client back about the schedule", status: "ACTIVE", createdAt: now, updatedAt: now }],
    schedules: [{ id: "schedule-1", title: "Team meeting", startsAt: now, endsAt: now, allDay: false, roomId: room.id }],
    chatRooms: [{ id: "chat-1", name: "Sample chat", type: "GROUP", unreadCount: 1, lastMessage: { body: "Hello there", sequence: 1 } }],
    messages: [{ id: "message-1", body: "Hello there", sequence: 1, senderId: "user-2", senderName: "Colleague", createdAt: now, messageType: "TEXT" }],
    notifications: [{ id: "notification-1", title: "Welcome", body: "Sample data is loaded", status: "UNREAD", sourceType: "SYSTEM", createdAt: now }],
    friends: [{ userId: "user-2", name: "Colleague", teroaId: "colleague", avatarUrl: null, acceptedAt: now }],
    resources: [{ id: "resource-1", title: "plan.md", name: "plan.md", status: "READY", contentType: "text/markdown", size: 120, createdAt: now }],
    privacyConsents: { items: [{ consentType: "ACTIVITY_CONTEXT", enabled: false }, { consentType: "MANAGED_FOLDER", enabled: false }] },
  };
}
