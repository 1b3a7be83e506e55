import { afterEach, describe, expect, it, vi } from "vitest";
import {
  EMOJI_SPLASH_EVENT,
  SPLASH_LIMITS,
  claimEmojiSplash,
  createSplashMemory,
  emptySky,
  launchSplash,
  planSplashFlights,
  splashEmojisOf,
  splashMessage,
  type SplashCandidate,
} from "@/chat/emoji-splash";

describe("which texts splash", () => {
  it.each([
    ["a single emoji", "🎉", ["🎉"]],
    ["a family joined with ZWJ", "👨‍👩‍👧‍👦", ["👨‍👩‍👧‍👦"]],
    ["a ZWJ profession with a skin tone", "👩🏽‍💻", ["👩🏽‍💻"]],
    ["flags", "🇰🇷🇯🇵", ["🇰🇷", "🇯🇵"]],
    ["a subdivision flag with tags", "🏴󠁧󠁢󠁳󠁣󠁴󠁿", ["🏴󠁧󠁢󠁳󠁣󠁴󠁿"]],
    ["skin tones", "👍🏻👍🏿", ["👍🏻", "👍🏿"]],
    ["a text-style pictograph made emoji by its selector", "❤️", ["❤️"]],
    ["a keycap", "1️⃣", ["1️⃣"]],
    ["five emojis", "😀😃😄😁😆", ["😀", "😃", "😄", "😁", "😆"]],
    ["emojis with white space between and around", "  😀 \n😃\t", ["😀", "😃"]],
    ["six emojis", "😀😃😄😁😆😅", null],
    ["text mixed with an emoji", "nice 🎉", null],
    ["a digit next to an emoji", "1🎉", null],
    ["a bare skin-tone modifier", "🏻", null],
    ["a lone regional indicator", "🇰", null],
    ["punctuation", "!!", null],
    ["white space only", " \n\t ", null],
    ["empty", "", null],
  ])("%s", (_name, text, expected) => {
    expect(splashEmojisOf(text)).toEqual(expected);
  });
});

const candidate = (overrides: Partial<SplashCandidate> = {}): SplashCandidate => ({
  id: "m1",
  clientMessageId: "c1",
  chatRoomId: "room",
  messageType: "TEXT",
  text: "🎉",
  senderId: "me",
  ...overrides,
});

describe("once per message", () => {
  it("splashes a message once, whether it comes back by its id or its client id", () => {
    const memory = createSplashMemory();
    expect(claimEmojiSplash(candidate(), memory)).toEqual({ chatRoomId: "room", emojis: ["🎉"], messageId: "m1", senderId: "me" });
    expect(claimEmojiSplash(candidate(), memory)).toBeNull();
    expect(claimEmojiSplash(candidate({ clientMessageId: undefined }), memory)).toBeNull();
    expect(claimEmojiSplash(candidate({ id: "other", clientMessageId: "c1" }), memory)).toBeNull();
    // The id learnt on the way is remembered too.
    expect(claimEmojiSplash(candidate({ id: "other", clientMessageId: null }), memory)).toBeNull();
    expect(claimEmojiSplash(candidate({ id: "m2", clientMessageId: "c2" }), memory)).not.toBeNull();
  });

  it("leaves a message that does not splash out of the memory", () => {
    const memory = createSplashMemory();
    expect(claimEmojiSplash(candidate({ messageType: "FILE" }), memory)).toBeNull();
    expect(claimEmojiSplash(candidate({ text: "hello" }), memory)).toBeNull();
    expect(memory.size()).toBe(0);
    expect(claimEmojiSplash(candidate(), memory)).not.toBeNull();
  });

  it("starts over when it holds more than 200, keeping the message that filled it", () => {
    const memory = createSplashMemory();
    for (let n = 0; n < 200; n += 1) expect(claimEmojiSplash(candidate({ id: `m${n}`, clientMessageId: null }), memory)).not.toBeNull();
    expect(memory.size()).toBe(200);
    expect(claimEmojiSplash(candidate({ id: "m0", clientMessageId: null }), memory)).toBeNull();
    expect(claimEmojiSplash(candidate({ id: "m200", clientMessageId: null }), memory)).not.toBeNull();
    expect(memory.size()).toBe(1);
    expect(claimEmojiSplash(candidate({ id: "m200", clientMessageId: null }), memory)).toBeNull();
    expect(claimEmojiSplash(candidate({ id: "m0", clientMessageId: null }), memory)).not.toBeNull();
  });

  it("announces the splash on the window", () => {
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(EMOJI_SPLASH_EVENT, listener);
    const memory = createSplashMemory();
    expect(splashMessage(candidate({ id: "w1", text: "🔥 🔥" }), memory)).toBe(true);
    expect(splashMessage(candidate({ id: "w1", text: "🔥 🔥" }), memory)).toBe(false);
    window.removeEventListener(EMOJI_SPLASH_EVENT, listener);
    expect(heard).toEqual([{ chatRoomId: "room", emojis: ["🔥", "🔥"], messageId: "w1", senderId: "me" }]);
  });
});

describe("the flights of a splash", () => {
  afterEach(() => vi.restoreAllMocks());

  it("keeps every number inside its range at both ends of the random draw", () => {
    for (const draw of [0, 0.999999]) {
      const flights = planSplashFlights(["a", "b", "c", "d", "e"], () => draw);
      flights.forEach((flight, n) => {
        expect(flight.delayMs).toBeGreaterThanOrEqual(130 * n);
        expect(flight.delayMs).toBeLessThanOrEqual(130 * n + 60);
        expect(flight.durationMs).toBeGreaterThanOrEqual(2400);
        expect(flight.durationMs).toBeLessThanOrEqual(2720);
        expect(flight.risePx).toBeGreaterThanOrEqual(240);
        expect(flight.risePx).toBeLessThanOrEqual(320);
        expect(Math.abs(flight.driftPx)).toBeLessThanOrEqual(26);
        expect(flight.leftPercent).toBeGreaterThanOrEqual(12);
        expect(flight.leftPercent).toBeLessThanOrEqual(82);
      });
    }
    const low = planSplashFlights(["a"], () => 0)[0];
    const high = planSplashFlights(["a"], () => 0.999999)[0];
    expect(low.driftPx).toBeCloseTo(-26);
    expect(high.driftPx).toBeCloseTo(26, 3);
    expect(high.leftPercent).toBeCloseTo(82, 3);
  });

  it("holds at most 12 in the air and clears them 400 ms after the last one ends", () => {
    const flight = { emoji: "🎉", delayMs: 0, durationMs: 2500, risePx: 260, driftPx: 0, leftPercent: 50 };
    let sky = launchSplash(emptySky(), Array(5).fill(flight), 1000);
    sky = launchSplash(sky, Array(5).fill({ ...flight, durationMs: 2600 }), 1100);
    sky = launchSplash(sky, Array(5).fill(flight), 1200);
    expect(sky.pieces).toHaveLength(SPLASH_LIMITS.maxOnScreen);
    expect(new Set(sky.pieces.map((piece) => piece.key)).size).toBe(12);
    expect(sky.clearAt).toBe(1200 + 2500 + 400);
    // A full sky takes nothing more and keeps its clearing time.
    expect(launchSplash(sky, [flight], 1300)).toBe(sky);
    // Once the first five (ending at 3500) have landed their places are free again.
    const later = launchSplash(sky, [flight], 3600);
    expect(later.pieces).toHaveLength(8);
    expect(later.clearAt).toBe(3600 + 2500 + 400);
  });
});
