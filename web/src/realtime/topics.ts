// The service's realtime destinations.
export const websocketTopics = {
  notifications: "/user/queue/notifications",
  chatRoom: (chatRoomId: string) => `/topic/chat/${chatRoomId}`,
  voiceRoom: (voiceRoomId: string) => `/topic/voice/${voiceRoomId}`,
} as const;
