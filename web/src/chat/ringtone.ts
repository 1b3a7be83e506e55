import { createPageSound, type PageSound } from "@/ui/page-sound";

// The call ringtone: one looped sound per window, always from its start.
export const CALL_RINGTONE = { src: "/sounds/teroa-calling.mp3", volume: 0.9 } as const;

let element: PageSound | null = null;

export function startCallRingtone(): void {
  try {
    element ??= Object.assign(createPageSound(CALL_RINGTONE.src), { loop: true, volume: CALL_RINGTONE.volume });
    element.currentTime = 0;
    void element.play()?.catch(() => {});
  } catch {
    // a window that may not play sound simply stays quiet
  }
}

export function stopCallRingtone(): void {
  if (!element) return;
  element.pause();
  element.currentTime = 0;
}
