import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { waitUntil } from "./wait";
import { createVoiceStore, INITIAL_VOICE_STATE, VOICE_STORE_CHANNEL, VOICE_STORE_KEY } from "@/realtime/voice-store";

const room = { id: "v1", status: "OPEN", chatRoomId: "c1", participants: [] };
const channels: BroadcastChannel[] = [];
const channel = () => {
  const made = new BroadcastChannel(VOICE_STORE_CHANNEL);
  channels.push(made);
  return made;
};

beforeEach(() => window.sessionStorage.clear());
afterEach(() => {
  for (const made of channels.splice(0)) made.close();
});

describe("the shared call state", () => {
  it("keeps a ready call in sessionStorage and drops it when the call ends", () => {
    const store = createVoiceStore({ channel: null });
    store.update({ voice: { kind: "ready", room }, isSpeaking: true, expanded: true });
    expect(JSON.parse(window.sessionStorage.getItem(VOICE_STORE_KEY)!)).toMatchObject({ voice: { kind: "ready" }, expanded: true });
    store.update({ voice: { kind: "idle" } });
    expect(window.sessionStorage.getItem(VOICE_STORE_KEY)).toBeNull();
  });

  it("reads a ready call back at page load without the speaking flag", () => {
    window.sessionStorage.setItem(VOICE_STORE_KEY, JSON.stringify({ ...INITIAL_VOICE_STATE, voice: { kind: "ready", room }, isSpeaking: true, micMuted: true }));
    expect(createVoiceStore({ channel: null }).getSnapshot()).toMatchObject({ voice: { kind: "ready", room }, isSpeaking: false, micMuted: true });
  });

  it("keeps two windows in step over the broadcast channel", async () => {
    const first = createVoiceStore({ storage: null, channel: channel() });
    const second = createVoiceStore({ storage: null, channel: channel() });
    const heard = vi.fn();
    second.subscribe(heard);
    first.update({ voice: { kind: "ready", room }, isSpeaking: true, calleeLabel: "Kim" });
    await waitUntil(() => expect(second.getSnapshot()).toMatchObject({ voice: { kind: "ready" }, calleeLabel: "Kim", isSpeaking: false }));
    expect(heard).toHaveBeenCalled();
    first.update({ voice: { kind: "starting" } });
    await waitUntil(() => expect(second.getSnapshot()).toEqual(INITIAL_VOICE_STATE));
  });

  it("a new window asks the others and takes their call", async () => {
    const first = createVoiceStore({ storage: null, channel: channel() });
    first.update({ voice: { kind: "ready", room } });
    const late = createVoiceStore({ storage: null, channel: channel() });
    await waitUntil(() => expect(late.getSnapshot().voice).toEqual({ kind: "ready", room }));
  });
});
