// What the frame's call bar shows of the shared call state, and where it leads.
import type { VoiceState } from "@/realtime/voice-store";

export interface CallBarView {
  shown: boolean;
  href: string;
  roomCall: boolean;
  label: string | null;
  micMuted: boolean;
  isSpeaking: boolean;
  starting: boolean;
}

const text = (value: unknown): string | null => (typeof value === "string" && value.trim() ? value.trim() : null);

// A call of a project room leads to that room's chat, any other call to the direct chats, and
// without a call the bar's link is the chat page itself.
export function callBarHref(state: VoiceState): string {
  if (state.voice.kind !== "ready") return "/app/chat";
  const roomId = text(state.voice.room.roomId);
  return roomId ? `/app/chat?roomId=${encodeURIComponent(roomId)}` : "/app/chat?mode=direct";
}

export function callBarView(state: VoiceState): CallBarView {
  const ready = state.voice.kind === "ready";
  const room = ready ? (state.voice as { room: Record<string, unknown> }).room : null;
  // An ended room stays in the state until the chat page drops it; the bar no longer shows it.
  const open = Boolean(room) && (room!.status === undefined || room!.status === "OPEN");
  return {
    shown: open || state.voice.kind === "starting",
    href: callBarHref(state),
    roomCall: Boolean(room && text(room.roomId)),
    label: state.calleeLabel,
    micMuted: state.micMuted,
    isSpeaking: state.isSpeaking,
    starting: state.voice.kind === "starting",
  };
}
