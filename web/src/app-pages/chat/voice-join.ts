// Joining a call someone else opened in the chat on screen: find the chat's open voice room, then
// token, join and a fresh read of the room; a refusal and other failures get their own notices.
import { rowsOf } from "@/chat/messages";
import type { ChatRequest, ChatRoom, VoiceRoom } from "@/chat/chat-record";
import { isJoined } from "@/chat/voice-room-watch";
import type { WidgetVoice } from "@/chat/widget-voice";

export const VOICE_JOIN_DENIED_NOTICE = "chat.notice.voiceJoinDenied";
export const VOICE_JOIN_FAILED_NOTICE = "chat.notice.voiceJoinFailed";

const voicePath = (id: string) => `/api/voice/rooms/${encodeURIComponent(id)}`;

// A project room's chat holds its call under the project room, every other chat under itself.
export function openVoiceRoomsPath(chat: ChatRoom): string {
  return chat.chatType === "ROOM" && chat.roomId
    ? `/api/voice/rooms?roomId=${encodeURIComponent(chat.roomId)}`
    : `/api/voice/rooms?chatRoomId=${encodeURIComponent(chat.id)}`;
}

// The chat's OPEN room the user could join (one they are already JOINED in is taken up by the watch).
export async function findJoinableVoiceRoom(request: ChatRequest, chat: ChatRoom, userId: string | null): Promise<VoiceRoom | null> {
  const reply = await request("GET", openVoiceRoomsPath(chat));
  const rooms = Array.isArray(reply) ? (reply as VoiceRoom[]) : reply && typeof reply === "object" && "id" in reply ? [reply as VoiceRoom] : rowsOf<VoiceRoom>(reply);
  const open = rooms.find((room) => room && typeof room.id === "string" && room.status === "OPEN");
  return open && !isJoined(open, userId) ? open : null;
}

export type VoiceJoinResult = { ok: true; room: VoiceRoom } | { ok: false; notice: string };

const statusOf = (error: unknown) => (error && typeof error === "object" ? (error as { status?: unknown }).status : undefined);

export async function joinOpenVoiceRoom(voice: WidgetVoice, request: ChatRequest, room: VoiceRoom): Promise<VoiceJoinResult> {
  try {
    // The voice client's join fetches the token, connects and switches the microphone on.
    if (!(await voice.join(room.id))) return { ok: false, notice: VOICE_JOIN_FAILED_NOTICE };
  } catch (error) {
    return { ok: false, notice: statusOf(error) === 403 ? VOICE_JOIN_DENIED_NOTICE : VOICE_JOIN_FAILED_NOTICE };
  }
  const read = ((await request("GET", voicePath(room.id)).catch(() => null)) as VoiceRoom | null) ?? room;
  voice.setMicMuted(false);
  voice.setVoiceRoomId(room.id, false);
  voice.setVoiceRoom(read);
  return { ok: true, room: read };
}

// After the microphone switch the user's own entry in the room shows the new state too.
export function withMicStatus(room: VoiceRoom, userId: string | null, muted: boolean): VoiceRoom {
  if (!userId || !room.participants) return room;
  return {
    ...room,
    participants: room.participants.map((participant) =>
      participant.userId === userId ? { ...participant, micStatus: muted ? "MUTED" : "UNMUTED" } : participant,
    ),
  };
}
