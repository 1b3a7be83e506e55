// The layer over a chat's messages where splashed emojis rise; it hears the page's splash event
// for its own chat room only and is never in the way of the pointer.
import { useEffect, useState } from "preact/hooks";
import { EMOJI_SPLASH_EVENT, emptySky, launchSplash, planSplashFlights, type EmojiSplashDetail, type SplashSky } from "@/chat/emoji-splash";

export function EmojiSplashLayer(props: { chatRoomId: string; random?: () => number; now?: () => number }) {
  const [sky, setSky] = useState<SplashSky>(emptySky);
  const now = props.now ?? (() => Date.now());

  useEffect(() => {
    setSky(emptySky());
    const onSplash = (event: Event) => {
      const detail = (event as CustomEvent<EmojiSplashDetail>).detail;
      if (!detail || detail.chatRoomId !== props.chatRoomId || !Array.isArray(detail.emojis)) return;
      setSky((current) => launchSplash(current, planSplashFlights(detail.emojis, props.random), now()));
    };
    window.addEventListener(EMOJI_SPLASH_EVENT, onSplash);
    return () => window.removeEventListener(EMOJI_SPLASH_EVENT, onSplash);
  }, [props.chatRoomId]);

  useEffect(() => {
    if (sky.clearAt === null) return;
    const timer = setTimeout(() => setSky((current) => ({ ...emptySky(), nextKey: current.nextKey })), Math.max(0, sky.clearAt - now()));
    return () => clearTimeout(timer);
  }, [sky.clearAt]);

  return (
    <div class="chat-page-splash" aria-hidden="true">
      {sky.pieces.map((piece) => (
        <span
          key={piece.key}
          class="chat-page-splash-emoji"
          style={{
            left: `${piece.leftPercent.toFixed(2)}%`,
            animationDelay: `${Math.round(piece.delayMs)}ms`,
            animationDuration: `${Math.round(piece.durationMs)}ms`,
            "--splash-rise": `${Math.round(piece.risePx)}px`,
            "--splash-drift": `${Math.round(piece.driftPx)}px`,
          }}
        >
          {piece.emoji}
        </span>
      ))}
    </div>
  );
}
