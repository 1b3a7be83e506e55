import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { IncomingCallCard, TITLE_BLINK_MS, useFrameCalls } from "@/app-layout/IncomingCallCard";
import { useNotificationPush } from "@/app-layout/use-notification-push";
import { I18nProvider, chooseLocaleForPage, useI18n } from "@/i18n/i18n-provider";
import { createVoiceStore } from "@/realtime/voice-store";
import { createFakeVoiceClient } from "@/voice/fake-voice-client";
import { scriptedService, type ScriptedService } from "../chat/chat-fixture";

let service: ScriptedService;
let push: (payload: unknown) => void = () => {};
// What the frame does with each call notice, to be awaited.
let handled: Promise<void>[] = [];

function Frame(props: { active: () => Promise<unknown>; markRead: (id: string) => Promise<unknown>; rings?: string[] }) {
  const { t } = useI18n();
  const frameCalls = useFrameCalls({
    inShell: false,
    currentUserId: "me",
    markRead: props.markRead,
    navigate: () => {},
    deps: {
      request: service.request,
      askDesktopActive: props.active,
      store: createVoiceStore({ storage: null, channel: null }),
      client: createFakeVoiceClient(),
      ringtone: { start: () => props.rings?.push("start"), stop: () => props.rings?.push("stop") },
    },
  });
  useNotificationPush({
    enabled: true,
    inShell: false,
    translate: t,
    onNotification: () => {},
    playSound: () => {},
    markRead: props.markRead,
    onCallEffect: (effect) => void handled.push(frameCalls.calls.handle(effect)),
    subscribe: (handler) => {
      push = handler;
      return () => {};
    },
  });
  return <IncomingCallCard {...frameCalls} />;
}

const voiceCall = { id: "n1", sourceType: "VOICE_CALL", sourceId: "dm-1", title: "Mina", body: "", status: "UNREAD", createdAt: "2026-12-16T09:00:00Z" };

beforeEach(() => {
  chooseLocaleForPage("en");
  service = scriptedService();
  handled = [];
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("a pushed call in the frame", () => {
  it("shows the card when the desktop client is not active, and declines it by hand", async () => {
    const markRead = vi.fn(async () => null);
    service.reply("GET /api/voice/rooms", [{ id: "v1", status: "OPEN", chatRoomId: "dm-1" }]);
    render(
      <I18nProvider>
        <Frame active={async () => ({ active: false })} markRead={markRead} />
      </I18nProvider>,
    );
    push(voiceCall);
    const card = await screen.findByRole("dialog", { name: "Incoming voice call" });
    expect(card.textContent).toContain("Mina");
    fireEvent.click(screen.getByRole("button", { name: "Decline" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(service.pathsOf("PATCH")).toEqual(["/api/voice/rooms/v1/decline"]);
    expect(markRead).toHaveBeenCalledWith("n1");
  });

  it("shows nothing while the desktop client is active", async () => {
    const answers = [{ active: true }, { active: false }];
    const rings: string[] = [];
    render(
      <I18nProvider>
        <Frame active={async () => answers.shift()} markRead={async () => null} rings={rings} />
      </I18nProvider>,
    );
    push(voiceCall);
    await waitFor(() => expect(handled).toHaveLength(1));
    await Promise.all(handled);
    expect(screen.queryByRole("dialog")).toBeNull();
    // The next call, with the desktop client gone, shows and rings; the first never rang.
    push({ ...voiceCall, id: "n2", sourceId: "dm-2", title: "Joon" });
    const card = await screen.findByRole("dialog", { name: "Incoming voice call" });
    expect(card.textContent).toContain("Joon");
    expect(rings).toEqual(["start"]);
  });

  it("takes turns with the page title while the page is out of sight, and gives it back", async () => {
    vi.spyOn(document, "hasFocus").mockReturnValue(false);
    document.title = "Chat · Teroa";
    render(
      <I18nProvider>
        <Frame active={async () => ({ active: false })} markRead={async () => null} />
      </I18nProvider>,
    );
    push(voiceCall);
    await screen.findByRole("dialog", { name: "Incoming voice call" });
    vi.useFakeTimers();
    const titles: string[] = [];
    for (let turn = 0; turn < 3; turn += 1) {
      await vi.advanceTimersByTimeAsync(TITLE_BLINK_MS);
      titles.push(document.title);
    }
    expect(titles).toEqual(["Mina started a voice call", "Chat · Teroa", "Mina started a voice call"]);
    push({ ...voiceCall, id: "n3", sourceType: "VOICE_CALL_CANCELED" });
    vi.useRealTimers();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(document.title).toBe("Chat · Teroa"));
  });
});
