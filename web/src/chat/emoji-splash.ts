// Emoji splash: a text message made of nothing but a few emojis floats them up the chat. This file
// decides which messages qualify, remembers the ones already splashed, announces a splash to the
// page, and plans where and when each emoji of a splash rises.

export const EMOJI_SPLASH_EVENT = "teroa:emoji-splash";
export const MAX_SPLASH_EMOJIS = 5;

export interface EmojiSplashDetail {
  chatRoomId: string;
  emojis: string[];
  messageId: string;
  senderId: string | null;
}

// One character as the user sees it counts when it is a pictograph with its modifiers, variation
// selectors, tags or joined parts; a pair of regional indicators (a flag) and a keycap count too.
const PICTOGRAPH = /\p{Extended_Pictographic}/u;
const PICTOGRAPH_PARTS = /^[\p{Extended_Pictographic}\p{Emoji_Modifier}\u200D\uFE0E\uFE0F\u{E0020}-\u{E007F}]+$/u;
const FLAG = /^\p{Regional_Indicator}{2}$/u;
const KEYCAP = /^[0-9#*]\uFE0F?\u20E3$/u;

export function isEmojiGrapheme(grapheme: string): boolean {
  return FLAG.test(grapheme) || KEYCAP.test(grapheme) || (PICTOGRAPH.test(grapheme) && PICTOGRAPH_PARTS.test(grapheme));
}

// The emojis of a text that is one to five emojis once white space is left out, else null.
export function splashEmojisOf(text: string): string[] | null {
  const bare = text.replace(/\s+/gu, "");
  if (!bare || typeof Intl === "undefined" || typeof Intl.Segmenter !== "function") return null;
  const graphemes: string[] = [];
  for (const { segment } of new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(bare)) {
    if (!isEmojiGrapheme(segment)) return null;
    graphemes.push(segment);
    if (graphemes.length > MAX_SPLASH_EMOJIS) return null;
  }
  return graphemes.length > 0 ? graphemes : null;
}

export interface SplashCandidate {
  id: string;
  clientMessageId?: string | null;
  chatRoomId: string;
  messageType: string;
  text: string;
  senderId: string | null;
}

// The ids and client ids of splashed messages, so that a message seen twice (the sender's own
// reply and then its push) splashes once. Past its limit the memory starts over.
export const SPLASH_MEMORY_LIMIT = 200;

export interface SplashMemory {
  // True when the message is new to the memory; either way its ids are remembered afterwards.
  claim(ids: readonly string[]): boolean;
  size(): number;
}

export function createSplashMemory(limit = SPLASH_MEMORY_LIMIT): SplashMemory {
  const seen = new Set<string>();
  return {
    claim(ids) {
      const known = ids.some((id) => seen.has(id));
      for (const id of ids) seen.add(id);
      if (seen.size > limit) {
        seen.clear();
        for (const id of ids) seen.add(id);
      }
      return !known;
    },
    size: () => seen.size,
  };
}

const pageMemory = createSplashMemory();

// The splash a message makes, or null when it makes none (not text, not emojis, or already splashed).
export function claimEmojiSplash(candidate: SplashCandidate, memory: SplashMemory = pageMemory): EmojiSplashDetail | null {
  if (candidate.messageType !== "TEXT") return null;
  const emojis = splashEmojisOf(candidate.text);
  if (!emojis) return null;
  const ids = [candidate.id, candidate.clientMessageId].filter((id): id is string => typeof id === "string" && id.length > 0);
  if (ids.length === 0 || !memory.claim(ids)) return null;
  return { chatRoomId: candidate.chatRoomId, emojis, messageId: candidate.id, senderId: candidate.senderId };
}

export function dispatchEmojiSplash(detail: EmojiSplashDetail, target: EventTarget = window): void {
  target.dispatchEvent(new CustomEvent<EmojiSplashDetail>(EMOJI_SPLASH_EVENT, { detail }));
}

export function splashMessage(candidate: SplashCandidate, memory?: SplashMemory): boolean {
  const detail = claimEmojiSplash(candidate, memory);
  if (detail) dispatchEmojiSplash(detail);
  return detail !== null;
}

// The flight of one emoji: when it starts after the splash began, how long and how far it rises,
// how far it drifts sideways and where across the chat it starts.
export interface SplashFlight {
  emoji: string;
  delayMs: number;
  durationMs: number;
  risePx: number;
  driftPx: number;
  leftPercent: number;
}

export const SPLASH_LIMITS = {
  maxOnScreen: 12,
  stepMs: 130,
  jitterMs: 60,
  riseMinPx: 240,
  riseMaxPx: 320,
  durationMinMs: 2400,
  durationMaxMs: 2720,
  driftMaxPx: 26,
  leftMinPercent: 12,
  leftMaxPercent: 82,
  clearAfterMs: 400,
} as const;

export function planSplashFlights(emojis: readonly string[], random: () => number = Math.random): SplashFlight[] {
  const L = SPLASH_LIMITS;
  const between = (low: number, high: number) => low + random() * (high - low);
  return emojis.map((emoji, n) => ({
    emoji,
    delayMs: L.stepMs * n + random() * L.jitterMs,
    durationMs: between(L.durationMinMs, L.durationMaxMs),
    risePx: between(L.riseMinPx, L.riseMaxPx),
    driftPx: between(-L.driftMaxPx, L.driftMaxPx),
    leftPercent: between(L.leftMinPercent, L.leftMaxPercent),
  }));
}

// The emojis in the air: a new splash takes only the places left under the limit, and everything
// is cleared a little after the last flight ends.
export interface SplashPiece extends SplashFlight {
  key: number;
  endsAt: number;
}

export interface SplashSky {
  pieces: SplashPiece[];
  clearAt: number | null;
  nextKey: number;
}

export const emptySky = (): SplashSky => ({ pieces: [], clearAt: null, nextKey: 0 });

export function launchSplash(sky: SplashSky, flights: readonly SplashFlight[], now: number): SplashSky {
  // Emojis whose flight is over no longer count against the limit.
  const flying = sky.pieces.filter((piece) => piece.endsAt > now);
  const room = Math.max(0, SPLASH_LIMITS.maxOnScreen - flying.length);
  const taken = flights.slice(0, room);
  if (taken.length === 0) return sky;
  const added = taken.map((flight, index) => ({ ...flight, key: sky.nextKey + index, endsAt: now + flight.delayMs + flight.durationMs }));
  const pieces = [...flying, ...added];
  const lastEnd = Math.max(...pieces.map((piece) => piece.endsAt));
  return { pieces, clearAt: lastEnd + SPLASH_LIMITS.clearAfterMs, nextKey: sky.nextKey + taken.length };
}
