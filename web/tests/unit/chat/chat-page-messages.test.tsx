import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { ChatPage } from "@/app-pages/chat/ChatPage";
import { EmojiSplashLayer } from "@/app-pages/chat/EmojiSplashLayer";
import { MessageCitations } from "@/app-pages/chat/MessageCitations";
import { citationsOf } from "@/chat/agent-reply";
import { EMOJI_SPLASH_EVENT, dispatchEmojiSplash } from "@/chat/emoji-splash";
import { I18nProvider } from "@/i18n/i18n-provider";
import { LOCALE_STORAGE_KEY } from "@/i18n/locale";
import type { RealtimeClient } from "@/realtime/client";
import { createFakeVoiceClient } from "@/voice/fake-voice-client";
import { message, scriptedService, type ScriptedService } from "./chat-fixture";

function fakeRealtime() {
  const handlers = new Map<string, (payload: unknown) => void>();
  const client: RealtimeClient & { push(destination: string, payload: unknown): void; destinations(): string[] } = {
    subscribe(destination, handler) {
      handlers.set(destination, handler);
      return () => handlers.delete(destination);
    },
    publish: () => false,
    isOpen: () => true,
    onReconnect: () => () => {},
    push: (destination, payload) => handlers.get(destination)?.(payload),
    destinations: () => [...handlers.keys()],
  };
  return client;
}

let service: ScriptedService;
let realtime: ReturnType<typeof fakeRealtime>;
let splashes: unknown[];
const hear = (event: Event) => splashes.push((event as CustomEvent).detail);

const rooms = {
  items: [
    { id: "chat-room", chatType: "ROOM", roomId: "room-1", status: "ACTIVE", name: "Launch 대화" },
    { id: "dm-1", chatType: "DIRECT", status: "ACTIVE", name: "Mina" },
  ],
};

beforeEach(() => {
  window.localStorage.clear();
  window.sessionStorage.clear();
  window.localStorage.setItem(LOCALE_STORAGE_KEY, "en");
  service = scriptedService();
  realtime = fakeRealtime();
  splashes = [];
  window.addEventListener(EMOJI_SPLASH_EVENT, hear);
  service.reply("GET /api/me", { id: "me", teroaId: "me-handle" });
  service.reply("GET /api/chat/rooms", rooms);
  service.reply("GET /api/chat/rooms/chat-room/messages", [message(1, { body: { text: "Please check the draft" } })]);
  service.reply("GET /api/chat/rooms/dm-1/messages", [message(1, { chatRoomId: "dm-1", body: { text: "hi from Mina" } })]);
  // The service answers a posted message with the message it keeps.
  let sequence = 1;
  const keep = (chatRoomId: string) => (body: unknown) => {
    const sent = body as { body: Record<string, unknown>; clientMessageId: string; messageType: string };
    sequence += 1;
    return { ...message(sequence, { chatRoomId, sender: { id: "me", name: "Me" } }), id: `sent-${sequence}`, body: sent.body, clientMessageId: sent.clientMessageId, messageType: sent.messageType };
  };
  service.reply("POST /api/chat/rooms/chat-room/messages", keep("chat-room"));
  service.reply("POST /api/chat/rooms/dm-1/messages", keep("dm-1"));
});

afterEach(() => {
  window.removeEventListener(EMOJI_SPLASH_EVENT, hear);
  cleanup();
  vi.useRealTimers();
});

const show = (search: string) =>
  render(
    <I18nProvider>
      <ChatPage search={search} request={service.request} realtime={realtime} inShell={false} hasFocus={() => true} voiceClient={createFakeVoiceClient()} />
    </I18nProvider>,
  );

const composer = () => screen.getByRole("textbox", { name: "Message" });
const type = (text: string) => fireEvent.input(composer(), { target: { value: text } });
const sendButton = () => screen.getByRole("button", { name: "Send" });
const fileInput = () => document.querySelector<HTMLInputElement>(".chat-page-composer input[type=file]")!;
const choose = (file: File) => fireEvent.change(fileInput(), { target: { files: [file] } });
const posts = () => service.calls.filter((call) => call.method === "POST").map((call) => call.path);

describe("sending a file from the chat page", () => {
  it("uploads it to the project room, then sends a file message, and shows it", async () => {
    service.reply("POST /api/resources", { id: "res-1", title: "brief.pdf" });
    show("?mode=room&roomId=room-1");
    await screen.findByText("Please check the draft");
    choose(new File(["x"], "brief.pdf", { type: "application/pdf" }));
    expect(screen.getByRole("button", { name: "Remove attachment: brief.pdf" })).toBeTruthy();
    fireEvent.click(sendButton());
    await waitFor(() => expect(posts()).toEqual(["/api/resources", "/api/chat/rooms/chat-room/messages"]));
    const form = service.calls[service.calls.findIndex((call) => call.path === "/api/resources")].body as FormData;
    expect(Object.fromEntries([...form.entries()].filter(([name]) => name !== "file"))).toEqual({ title: "brief.pdf", kind: "FILE", visibility: "ROOM_SHARED", roomId: "room-1" });
    expect((form.get("file") as File).name).toBe("brief.pdf");
    expect(service.calls.find((call) => call.path.endsWith("/messages") && call.method === "POST")?.body).toMatchObject({
      body: { text: "brief.pdf", attachmentName: "brief.pdf" },
      messageType: "FILE",
      resourceId: "res-1",
    });
    expect(await screen.findByText("brief.pdf", { selector: ".chat-page-attachment" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Remove attachment: brief.pdf" })).toBeNull();
  });

  it("keeps the file and the text and says so when the upload fails, sending no message", async () => {
    service.fail("POST /api/resources", 500);
    show("");
    await screen.findByText("hi from Mina");
    choose(new File(["x"], "notes.txt"));
    type("see attached");
    fireEvent.click(sendButton());
    expect(await screen.findByText("Couldn't send the message.")).toBeTruthy();
    expect(posts()).toEqual(["/api/resources"]);
    expect((form => form.get("visibility"))(service.calls.find((call) => call.path === "/api/resources")!.body as FormData)).toBe("PERSONAL");
    expect((composer() as HTMLTextAreaElement).value).toBe("see attached");
    expect(screen.getByRole("button", { name: "Remove attachment: notes.txt" })).toBeTruthy();
  });
});

describe("answering a message", () => {
  it("chooses a message, shows it, can drop it, and sends the reply with it", async () => {
    show("");
    await screen.findByText("hi from Mina");
    fireEvent.click(screen.getByRole("button", { name: "Reply to Mina" }));
    const strip = screen.getByRole("group", { name: "Replying to Mina" });
    expect(within(strip).getByText("hi from Mina")).toBeTruthy();
    fireEvent.click(within(strip).getByRole("button", { name: "Cancel reply" }));
    expect(screen.queryByRole("group", { name: "Replying to Mina" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Reply to Mina" }));
    type("sure");
    fireEvent.keyDown(composer(), { key: "Enter" });
    await waitFor(() => expect(posts()).toEqual(["/api/chat/rooms/dm-1/messages"]));
    expect(service.calls.find((call) => call.method === "POST")?.body).toMatchObject({
      body: { text: "sure", replyTo: { messageId: "m1", senderName: "Mina", text: "hi from Mina" } },
      messageType: "TEXT",
    });
    await waitFor(() => expect(document.querySelector(".chat-page-quoted")).not.toBeNull());
    const quoted = document.querySelector(".chat-page-quoted")!;
    expect(quoted.getAttribute("aria-label")).toBe("In reply to Mina");
    expect(quoted.textContent).toBe("Minahi from Mina");
    await waitFor(() => expect(screen.queryByRole("group", { name: "Replying to Mina" })).toBeNull());
  });

  it("a plain message carries no reply", async () => {
    show("");
    await screen.findByText("hi from Mina");
    type("plain");
    fireEvent.click(sendButton());
    await waitFor(() => expect(posts()).toHaveLength(1));
    expect(service.calls.find((call) => call.method === "POST")?.body).toEqual({ body: { text: "plain" }, clientMessageId: expect.any(String), messageType: "TEXT" });
  });
});

describe("a suggesting command's reply", () => {
  const agentReply = {
    message: message(2, { id: "agent-9", messageType: "AGENT_RESPONSE", body: { text: "Three tasks to consider" }, sender: { id: "agent", name: "Teroa", type: "AGENT" } }),
    suggestions: [
      { id: "s1", suggestionType: "TASK", status: "DRAFT", payload: { title: "Send the quote" } },
      { id: "s2", suggestionType: "TASK", status: "DRAFT", payload: { title: "Book the review" } },
      { id: "s3", suggestionType: "TASK", status: "DRAFT", payload: { title: "Drop the old plan" } },
    ],
  };

  it("lists the suggestions for review and sends each decision", async () => {
    service.reply("POST /api/project-rooms/room-1/agent/commands", agentReply);
    service.reply("PATCH /api/agent/suggestions/s1", { id: "s1", status: "APPROVED" });
    service.reply("PATCH /api/agent/suggestions/s2", { id: "s2", status: "HELD" });
    show("?mode=room&roomId=room-1");
    await screen.findByText("Please check the draft");
    type("/teroa review the plan");
    fireEvent.click(sendButton());
    const review = await screen.findByRole("region", { name: "Review the agent's suggestions" });
    expect(within(review).getAllByText("Waiting for review")).toHaveLength(3);

    fireEvent.click(within(review).getByRole("button", { name: "Approve: Send the quote" }));
    expect(await within(review).findByText("Approved")).toBeTruthy();
    expect(within(review).queryByRole("button", { name: "Approve: Send the quote" })).toBeNull();

    fireEvent.click(within(review).getByRole("button", { name: "Hold: Book the review" }));
    expect(await within(review).findByText("On hold")).toBeTruthy();
    expect(within(review).queryByRole("button", { name: "Hold: Book the review" })).toBeNull();
    expect(within(review).getByRole("button", { name: "Approve: Book the review" })).toBeTruthy();

    service.fail("PATCH /api/agent/suggestions/s3", 500);
    fireEvent.click(within(review).getByRole("button", { name: "Reject: Drop the old plan" }));
    expect(await within(review).findByText("Couldn't update the suggestion. Try again in a moment.")).toBeTruthy();
    expect(within(review).getByRole("button", { name: "Reject: Drop the old plan" })).toBeTruthy();

    expect(service.calls.filter((call) => call.method === "PATCH" && call.path.startsWith("/api/agent/suggestions/")).map((call) => [call.path, call.body])).toEqual([
      ["/api/agent/suggestions/s1", { action: "APPROVE" }],
      ["/api/agent/suggestions/s2", { action: "HOLD" }],
      ["/api/agent/suggestions/s3", { action: "REJECT" }],
    ]);
  });

  it("shows no review for a reply of another mode", async () => {
    service.reply("POST /api/project-rooms/room-1/agent/commands", agentReply);
    show("?mode=room&roomId=room-1");
    await screen.findByText("Please check the draft");
    type("/teroa what is due?");
    fireEvent.click(sendButton());
    expect(await screen.findByText("Three tasks to consider")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Review the agent's suggestions" })).toBeNull();
  });
});

describe("an agent reply's citations", () => {
  const reply = {
    body: {
      text: "answer",
      citations: [
        { title: "계약서.pdf", page: 4, quote: "잔금은 납품 후 30일 이내", kind: "SEMANTIC", similarity: 0.8734 },
        { title: "notes.md", line: 12, quote: "due Friday", kind: "KEYWORD", similarity: 0.5 },
        { quote: "no title here" },
      ],
    },
  };
  const showCitations = (debug: boolean) =>
    render(
      <I18nProvider>
        <MessageCitations citations={citationsOf(reply)} debug={debug} />
      </I18nProvider>,
    );
  const rows = () => [...document.querySelectorAll(".chat-page-citation")].map((row) => row.textContent);

  it("lists number, title, page or line and passage", () => {
    showCitations(false);
    expect(rows()).toEqual(["[1] 계약서.pdfp. 4잔금은 납품 후 30일 이내", "[2] notes.mdline 12due Friday", "[3] Untitled sourceno title here"]);
  });

  it("with the debug switch adds a semantic match's similarity with one decimal", () => {
    showCitations(true);
    expect(screen.getByText("similarity 87.3%")).toBeTruthy();
    expect(document.querySelectorAll(".chat-page-citation-score")).toHaveLength(1);
  });

  it("shows in the thread under an agent reply only", async () => {
    service.reply("GET /api/chat/rooms/chat-room/messages", [
      message(1, { messageType: "AGENT_RESPONSE", sender: { id: "agent", name: "Teroa", type: "AGENT" }, body: { text: "From the contract", citations: [{ title: "계약서.pdf", page: 2 }] } }),
      message(2, { body: { text: "user text", citations: [{ title: "ignored.pdf" }] } }),
    ]);
    show("?mode=room&roomId=room-1");
    expect(await screen.findByText("From the contract")).toBeTruthy();
    expect(screen.getByText("계약서.pdf")).toBeTruthy();
    expect(screen.queryByText("ignored.pdf")).toBeNull();
  });
});

describe("the emoji splash on the chat page", () => {
  it("splashes a pushed emoji message once, a sent one once, and never history or plain text", async () => {
    service.reply("GET /api/chat/rooms/chat-room/messages", [message(1, { id: "old-emoji", body: { text: "🎉" } })]);
    show("?mode=room&roomId=room-1");
    await screen.findByText("🎉");
    await waitFor(() => expect(realtime.destinations()).toContain("/topic/chat/chat-room"));
    const pushed = message(5, { id: "push-emoji-1", body: { text: "🔥 🔥" }, sender: { id: "user-2", name: "Mina" } });
    realtime.push("/topic/chat/chat-room", pushed);
    realtime.push("/topic/chat/chat-room", pushed);
    realtime.push("/topic/chat/chat-room", message(6, { id: "push-text", body: { text: "🔥 hot" } }));
    await waitFor(() => expect(document.querySelectorAll(".chat-page-splash-emoji")).toHaveLength(2));
    type("👍🏽");
    fireEvent.click(sendButton());
    await waitFor(() => expect(splashes).toHaveLength(2));
    expect(splashes[0]).toEqual({ chatRoomId: "chat-room", emojis: ["🔥", "🔥"], messageId: "push-emoji-1", senderId: "user-2" });
    expect(splashes[1]).toMatchObject({ chatRoomId: "chat-room", emojis: ["👍🏽"], senderId: "me" });
    // The sent message's push arrives as well: it does not splash again.
    const kept = (splashes[1] as { messageId: string }).messageId;
    realtime.push("/topic/chat/chat-room", message(9, { id: kept, body: { text: "👍🏽" }, sender: { id: "me", name: "Me" } }));
    realtime.push("/topic/chat/chat-room", message(10, { id: "push-emoji-2", body: { text: "✅" } }));
    await waitFor(() => expect(splashes).toHaveLength(3));
    expect(splashes[2]).toMatchObject({ messageId: "push-emoji-2" });
  });
});

describe("the splash layer", () => {
  const showLayer = () =>
    render(
      <I18nProvider>
        <EmojiSplashLayer chatRoomId="room-a" random={() => 0} />
      </I18nProvider>,
    );
  const pieces = () => [...document.querySelectorAll<HTMLElement>(".chat-page-splash-emoji")];
  const splash = (chatRoomId: string, emojis: string[], messageId = "m") => act(() => dispatchEmojiSplash({ chatRoomId, emojis, messageId, senderId: null }));

  it("floats its own room's emojis with their timing and clears them 400 ms after the last ends", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    showLayer();
    splash("room-b", ["🙈"]);
    expect(pieces()).toHaveLength(0);
    splash("room-a", ["🎉", "🎊"]);
    expect(pieces().map((piece) => [piece.textContent, piece.style.animationDelay, piece.style.animationDuration, piece.style.left])).toEqual([
      ["🎉", "0ms", "2400ms", "12.00%"],
      ["🎊", "130ms", "2400ms", "12.00%"],
    ]);
    expect(pieces()[0].style.getPropertyValue("--splash-rise")).toBe("240px");
    expect(pieces()[0].style.getPropertyValue("--splash-drift")).toBe("-26px");
    // The last flight ends at 130 + 2400 ms; the layer empties 400 ms later.
    await act(() => vi.advanceTimersByTime(2929));
    expect(pieces()).toHaveLength(2);
    await act(() => vi.advanceTimersByTime(1));
    expect(pieces()).toHaveLength(0);
  });

  it("keeps at most 12 in the air", () => {
    showLayer();
    for (let n = 0; n < 3; n += 1) splash("room-a", ["😀", "😃", "😄", "😁", "😆"], `m${n}`);
    expect(pieces()).toHaveLength(12);
  });
});
