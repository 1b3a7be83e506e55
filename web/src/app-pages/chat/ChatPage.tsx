// The main window's chat: a project room's chat or the user's own chats, the thread with pushed
// messages, sending (with the room agent's commands), friends, and voice calls.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { apiRequest } from "@/service/api-client";
import { getChatRealtimeClient, type RealtimeClient } from "@/realtime/client";
import { NOTIFICATION_SOUND } from "@/realtime/notification-intake";
import { websocketTopics } from "@/realtime/topics";
import { getVoiceStore } from "@/realtime/voice-store";
import { getActiveProjectRoomId, setActiveProjectRoomId } from "@/startup/active-project-room";
import { writeWindowsChatRoomsCache } from "@/startup/room-list-caches";
import { isTauriRuntime, notifyDataChanged, tauriCommands } from "@/shell/bridge";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import { useAgentCommandAutocomplete } from "@/chat/agent-commands";
import type { ChatRequest, ChatRoom, VoiceRoom } from "@/chat/chat-record";
import { readCachedMessages, writeCachedMessages } from "@/chat/message-cache";
import { acceptPushedMessage, isAgentReply, lastSequenceOf, mergeMessage, messageText, rowsOf, sortBySequence, type ChatMessage } from "@/chat/messages";
import { newClientId, planPageSend, sendAgentCommand, sendTextMessage } from "@/chat/send";
import { createWidgetVoice } from "@/chat/widget-voice";
import { getVoiceClient } from "@/voice/livekit-voice-client";
import type { VoiceClient } from "@/voice/voice-client";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import { ChatPeoplePanel } from "./ChatPeoplePanel";
import { useFollowCallState, useVoiceRoomWatch } from "./use-voice-room-watch";
import { chooseShownChat, projectRoomLabelOf, readChatPageQuery, type ChatPageMode } from "./chat-page-model";
import "./chat-page.css";

export const AGENT_BUSY_LIMIT_MS = 60_000;

const pageRequest: ChatRequest = (method, path, options = {}) => apiRequest(path, { method, body: options.body, headers: options.headers });

const cacheShell = {
  readRoomMessages: (input: { limit: number; roomId: string }) => tauriCommands.readRoomMessages(input),
  syncRoomMessages: (input: Record<string, unknown>) => tauriCommands.syncRoomMessages(input),
};

export interface ChatPageProps {
  request?: ChatRequest;
  search?: string;
  inShell?: boolean;
  realtime?: RealtimeClient;
  voiceClient?: VoiceClient;
  hasFocus?: () => boolean;
}

interface Loaded {
  chat: ChatRoom | null;
  peerRooms: ChatRoom[];
  messages: ChatMessage[];
  fromCache: boolean;
}

export function ChatPage(props: ChatPageProps) {
  const { t } = useI18n();
  const request = props.request ?? pageRequest;
  const inShell = props.inShell ?? isTauriRuntime();
  const hasFocus = props.hasFocus ?? (() => document.hasFocus());
  const query = useMemo(() => readChatPageQuery(props.search ?? window.location.search), [props.search]);
  const [mode, setMode] = useState<ChatPageMode>(query.mode);
  const projectRoomId = query.roomId ?? getActiveProjectRoomId();
  const [chosenChat, setChosenChat] = useState<string | null>(() => getVoiceStore().getSnapshot().selectedChatRoomId);
  const [state, setState] = useState<LoadState<Loaded>>({ kind: "loading" });
  const [me, setMe] = useState<{ id: string | null; teroaId: string | null }>({ id: null, teroaId: null });
  const [notice, setNotice] = useState<string | null>(null);
  const [agentBusy, setAgentBusy] = useState(false);
  const [showFriends, setShowFriends] = useState(query.openFriends);
  const [reloads, setReloads] = useState(0);
  const meRef = useRef<string | null>(null);
  meRef.current = me.id;
  const loaded = state.kind === "ready" ? state.data : null;
  const chat = loaded?.chat ?? null;
  const isProjectRoomChat = chat?.chatType === "ROOM";

  useEffect(() => {
    request("GET", "/api/me").then(
      (user) => {
        const record = (user ?? {}) as { id?: unknown; teroaId?: unknown };
        setMe({ id: typeof record.id === "string" ? record.id : null, teroaId: typeof record.teroaId === "string" ? record.teroaId : null });
      },
      () => {},
    );
  }, []);

  const readMessages = async (chatRoomId: string): Promise<{ messages: ChatMessage[]; fromCache: boolean }> => {
    try {
      const messages = sortBySequence(rowsOf<ChatMessage>(await request("GET", `/api/chat/rooms/${encodeURIComponent(chatRoomId)}/messages?size=40`)));
      if (inShell) void writeCachedMessages(cacheShell, chatRoomId, messages);
      return { messages, fromCache: false };
    } catch (error) {
      if (!inShell) throw error;
      const kept = await readCachedMessages(cacheShell, chatRoomId);
      if (kept.length === 0) throw error;
      return { messages: sortBySequence(kept), fromCache: true };
    }
  };
  const markRead = (chatRoomId: string, sequence: number) => {
    if (sequence > 0 && hasFocus()) request("PATCH", `/api/chat/rooms/${encodeURIComponent(chatRoomId)}/read`, { body: { lastReadSequence: sequence } }).catch(() => {});
  };

  // Rooms, then the chat in view and its newest messages.
  useEffect(() => {
    let live = true;
    const quiet = state.kind === "ready";
    if (!quiet) setState({ kind: "loading" });
    (async () => {
      const rooms = rowsOf<ChatRoom>(await request("GET", "/api/chat/rooms"));
      if (inShell) writeWindowsChatRoomsCache(rooms);
      const shown = chooseShownChat(rooms, mode, projectRoomId, chosenChat);
      let shownChat = shown.chat;
      if (shown.needsProjectChat && projectRoomId)
        shownChat = ((await request("POST", `/api/project-rooms/${encodeURIComponent(projectRoomId)}/chat-room`).catch(() => null)) as ChatRoom | null) ?? null;
      const read = shownChat ? await readMessages(shownChat.id) : { messages: [], fromCache: false };
      return { chat: shownChat, peerRooms: shown.peerRooms, ...read };
    })().then(
      (data) => {
        if (!live) return;
        setState({ kind: "ready", data });
        if (data.chat?.chatType === "ROOM" && data.chat.roomId) setActiveProjectRoomId(data.chat.roomId, projectRoomLabelOf(data.chat.name, t("chat.room.fallbackName")));
        if (data.chat && !data.fromCache) markRead(data.chat.id, lastSequenceOf(data.messages));
      },
      (error: unknown) => live && setState((current) => (quiet && current.kind === "ready" ? current : failedLoad(error))),
    );
    return () => {
      live = false;
    };
  }, [mode, projectRoomId, chosenChat, reloads]);
  useDataRefresh({ domains: ["chat", "friend"], ignoreSource: "chat-page", onRefresh: () => setReloads((n) => n + 1) });

  const setMessages = (update: (messages: ChatMessage[]) => ChatMessage[]) =>
    setState((current) => (current.kind === "ready" ? { kind: "ready", data: { ...current.data, messages: update(current.data.messages) } } : current));

  // Pushed messages of the chat on screen, and a reload after every reconnect.
  const realtime = props.realtime ?? getChatRealtimeClient();
  useVoiceRoomWatch({ request, realtime, client: props.voiceClient ?? getVoiceClient(), userId: me.id, chat });
  useEffect(() => {
    if (!chat) return;
    const chatRoomId = chat.id;
    const off = realtime.subscribe(websocketTopics.chatRoom(chatRoomId), (payload) => {
      const message = acceptPushedMessage(payload, chatRoomId);
      if (!message) return;
      setMessages((messages) => {
        const next = mergeMessage(messages, message);
        if (inShell) void writeCachedMessages(cacheShell, chatRoomId, next);
        return next;
      });
      notifyDataChanged("chat", { source: "chat-page" });
      if (message.sender?.id !== meRef.current) playMessageSound();
      if (isAgentReply(message)) setAgentBusy(false);
      markRead(chatRoomId, message.roomSequence);
    });
    const offReconnect = realtime.onReconnect(() => {
      readMessages(chatRoomId).then(({ messages }) => {
        setMessages(() => messages);
        markRead(chatRoomId, lastSequenceOf(messages));
      }, () => {});
    });
    return () => {
      off();
      offReconnect();
    };
  }, [chat?.id]);

  // The agent's answer may never come; the busy mark does not stay for ever.
  useEffect(() => {
    if (!agentBusy) return;
    const timer = setTimeout(() => setAgentBusy(false), AGENT_BUSY_LIMIT_MS);
    return () => clearTimeout(timer);
  }, [agentBusy]);

  const send = async (draft: string): Promise<boolean> => {
    if (!chat) return false;
    const plan = planPageSend(draft, { isProjectRoomChat, roomId: chat.roomId ?? null }, (key) => t(key));
    if (plan.kind === "nothing") return false;
    if (plan.kind === "refused") {
      setNotice(plan.notice);
      return false;
    }
    setNotice(null);
    try {
      if (plan.kind === "message") {
        const sent = (await sendTextMessage(request, chat.id, plan.text)) as ChatMessage | null;
        if (sent && typeof sent.id === "string" && typeof sent.roomSequence === "number") setMessages((messages) => mergeMessage(messages, sent));
      } else {
        const key = newClientId();
        const local: ChatMessage = {
          id: `local-agent-command-${key}`,
          chatRoomId: chat.id,
          roomSequence: lastSequenceOf(loaded?.messages ?? []) + 1,
          createdAt: new Date().toISOString(),
          messageType: "AGENT_COMMAND",
          body: { text: draft.trim() },
          sender: { id: me.id ?? undefined, name: "", type: "USER" },
        };
        setMessages((messages) => mergeMessage(messages, local));
        setAgentBusy(true);
        const reply = (await sendAgentCommand(request, { roomId: plan.roomId, message: plan.message, mode: plan.mode, idempotencyKey: key })) as {
          message?: ChatMessage;
        } | null;
        if (reply?.message?.id) {
          setMessages((messages) => mergeMessage(messages.filter((entry) => entry.id !== local.id), reply.message!));
          if (isAgentReply(reply.message)) setAgentBusy(false);
        }
        notifyDataChanged("agent", { source: "chat-page" });
      }
      notifyDataChanged("chat", { source: "chat-page" });
      return true;
    } catch {
      setAgentBusy(false);
      setNotice("chat.notice.sendFailed");
      return false;
    }
  };

  const switchMode = (next: ChatPageMode) => {
    setMode(next);
    setNotice(null);
  };
  const chooseChat = (id: string | null) => {
    setChosenChat(id);
    getVoiceStore().update({ selectedChatRoomId: id });
  };
  const leftChat = () => (chooseChat(null), setReloads((n) => n + 1));

  return (
    <section class="chat-page" aria-labelledby="chat-page-title">
      <header class="chat-page-head">
        <h1 id="chat-page-title" class="page-title">
          {t("chat.page.title")}
        </h1>
        <div class="chat-page-modes" role="group" aria-label={t("chat.page.modeAria")}>
          <button type="button" class="button" aria-pressed={mode === "direct"} onClick={() => switchMode("direct")}>
            {t("chat.page.modeDirect")}
          </button>
          <button type="button" class="button" aria-pressed={mode === "room"} onClick={() => switchMode("room")}>
            {t("chat.page.modeRoom")}
          </button>
          <button type="button" class="button" aria-pressed={showFriends} onClick={() => setShowFriends((open) => !open)}>
            {t("chat.page.friendsTitle")}
          </button>
        </div>
      </header>
      {state.kind !== "ready" ? (
        <PageStatus state={state} emptyKey="chat.page.noRooms" errorKey="chat.page.loadFailed" onRetry={() => setReloads((n) => n + 1)} />
      ) : (
        <div class="chat-page-body">
          {mode === "direct" ? (
            <nav class="chat-page-rooms" aria-label={t("chat.page.roomsTitle")}>
              <h2>{t("chat.page.roomsTitle")}</h2>
              {state.data.peerRooms.length === 0 ? (
                <p class="page-status">{t("chat.page.noRooms")}</p>
              ) : (
                <ul class="list">
                  {state.data.peerRooms.map((room) => (
                    <li key={room.id}>
                      <button type="button" class="chat-page-room" aria-current={room.id === chat?.id ? "true" : undefined} onClick={() => chooseChat(room.id)}>
                        {room.name?.trim() || t("widget.chat.list.title")}
                      </button>
                    </li>
                  ))}
                </ul>
              )}
            </nav>
          ) : null}
          {chat ? (
            <ChatThread
              chat={chat}
              messages={state.data.messages}
              fromCache={state.data.fromCache}
              me={me}
              isProjectRoomChat={isProjectRoomChat}
              agentBusy={agentBusy}
              notice={notice}
              onSend={send}
              request={request}
              voiceClient={props.voiceClient}
            />
          ) : (
            <p class="page-status chat-page-empty">{t(mode === "room" ? "chat.page.noProjectRoom" : "chat.page.noRooms")}</p>
          )}
          {showFriends ? (
            <ChatPeoplePanel request={request} me={me} chat={chat} onOpened={(id) => (switchMode("direct"), chooseChat(id))} onLeft={leftChat} />
          ) : null}
        </div>
      )}
    </section>
  );
}

function ChatThread(props: {
  chat: ChatRoom;
  messages: ChatMessage[];
  fromCache: boolean;
  me: { id: string | null };
  isProjectRoomChat: boolean;
  agentBusy: boolean;
  notice: string | null;
  onSend: (draft: string) => Promise<boolean>;
  request: ChatRequest;
  voiceClient?: VoiceClient;
}) {
  const { t } = useI18n();
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  const input = useRef<HTMLTextAreaElement>(null);
  const end = useRef<HTMLLIElement>(null);
  const autocomplete = useAgentCommandAutocomplete({
    draft,
    enabled: props.isProjectRoomChat,
    translate: (key) => t(key),
    onApply: (text) => {
      setDraft(text);
      input.current?.focus();
    },
  });
  useEffect(() => end.current?.scrollIntoView?.({ block: "end" }), [props.messages.length]);
  const submit = async () => {
    if (sending || !draft.trim()) return;
    setSending(true);
    const sent = await props.onSend(draft);
    setSending(false);
    if (sent) setDraft("");
  };
  const title = props.isProjectRoomChat ? projectRoomLabelOf(props.chat.name, t("chat.room.fallbackName")) : props.chat.name?.trim() || t("widget.chat.list.title");
  return (
    <article class="chat-page-thread" aria-label={title}>
      <header class="chat-page-thread-head">
        <h2>{title}</h2>
        <VoiceControls chat={props.chat} request={props.request} me={props.me} voiceClient={props.voiceClient} />
      </header>
      {props.fromCache ? (
        <p class="notice is-warning" role="status">
          {t("chat.page.cachedNotice")}
        </p>
      ) : null}
      <ol class="chat-page-messages">
        {props.messages.length === 0 ? <li class="page-status">{t("chat.page.noMessages")}</li> : null}
        {props.messages.map((message) => {
          const mine = props.me.id !== null && message.sender?.id === props.me.id;
          return (
            <li key={message.id} class={`chat-page-message${mine ? " is-mine" : ""}${isAgentReply(message) ? " is-agent" : ""}`}>
              {!mine ? <span class="chat-page-sender">{message.sender?.name}</span> : null}
              <span class="chat-page-text">{messageText(message)}</span>
              <time dateTime={message.createdAt}>{shortTime(message.createdAt)}</time>
            </li>
          );
        })}
        <li ref={end} aria-hidden="true" class="chat-page-end" />
      </ol>
      {props.agentBusy ? (
        <p class="chat-page-agent" role="status">
          {t("chat.page.agentBusy")}
        </p>
      ) : null}
      {props.notice ? (
        <p class="notice is-warning" role="alert">
          {t(props.notice)}
        </p>
      ) : null}
      {autocomplete.open ? (
        <ul class="chat-page-commands" role="listbox" aria-label={t("chat.agentCommands.listLabel")}>
          {autocomplete.items.map((entry, index) => (
            <li
              key={entry.id}
              role="option"
              aria-selected={index === autocomplete.activeIndex}
              onMouseDown={(event) => {
                event.preventDefault();
                autocomplete.pick(entry);
              }}
            >
              <strong>{t(entry.commandKey)}</strong>
              <span>{t(entry.descriptionKey)}</span>
            </li>
          ))}
          <li class="chat-page-hint" aria-hidden="true">
            {t("chat.agentCommands.hint")}
          </li>
        </ul>
      ) : null}
      <form
        class="chat-page-composer"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <textarea
          ref={input}
          rows={2}
          aria-label={t("widget.chat.composerLabel")}
          placeholder={t("chat.page.placeholder")}
          value={draft}
          disabled={sending}
          onInput={(event) => setDraft((event.target as HTMLTextAreaElement).value)}
          onKeyDown={(event) => {
            if (autocomplete.handleKeyDown(event)) return;
            if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
              event.preventDefault();
              void submit();
            }
          }}
        />
        <button type="submit" class="button is-primary" disabled={sending || !draft.trim()}>
          {t("chat.page.send")}
        </button>
      </form>
    </article>
  );
}

function playMessageSound(): void {
  try {
    const sound = new Audio(NOTIFICATION_SOUND.src);
    sound.volume = NOTIFICATION_SOUND.volume;
    void sound.play()?.catch(() => {});
  } catch {
    // a page that may not play sound stays quiet
  }
}

function shortTime(value: string): string {
  const time = new Date(value);
  if (Number.isNaN(time.getTime())) return "";
  return `${String(time.getHours()).padStart(2, "0")}:${String(time.getMinutes()).padStart(2, "0")}`;
}

// Voice on the page: the window's voice client and the call state shared with the other windows.
function VoiceControls(props: { chat: ChatRoom; request: ChatRequest; me: { id: string | null }; voiceClient?: VoiceClient }) {
  const { t } = useI18n();
  const store = getVoiceStore();
  const voice = useMemo(
    () =>
      createWidgetVoice({
        request: props.request,
        client: props.voiceClient ?? getVoiceClient(),
        emitVoiceRoomId: () => {},
        announceChat: () => notifyDataChanged("chat", { source: "chat-page" }),
        recordUsage: () => {},
      }),
    [],
  );
  useFollowCallState(voice, store);
  const [, setTick] = useState(0);
  // Subscribed before the first paint, so a click right away is not missed.
  useLayoutEffect(() => voice.subscribe(() => setTick((n) => n + 1)), [voice]);
  useEffect(() => () => voice.dispose(), [voice]);
  const state = voice.getState();
  // The shared call state follows this window's call.
  useEffect(() => {
    const room = state.voiceRoom;
    if (room && state.voiceRoomId) store.update({ voice: { kind: "ready", room: room as unknown as Record<string, unknown> }, micMuted: state.micMuted });
    else if (!state.voiceRoomId && store.getSnapshot().voice.kind === "ready") store.update({ voice: { kind: "idle" }, micMuted: false });
  }, [state.voiceRoomId, state.voiceRoom, state.micMuted]);
  const active = (store.getSnapshot().voice as { kind: string; room?: VoiceRoom }).room;
  const otherActive = active && active.status === "OPEN" && active.id !== state.voiceRoomId;
  const target = {
    roomId: props.chat.chatType === "ROOM" ? (props.chat.roomId ?? null) : null,
    chatRoomId: props.chat.chatType === "ROOM" ? null : props.chat.id,
    voiceRoomId: state.voiceRoomId,
    isDirectChat: props.chat.chatType === "DIRECT",
  };
  const start = async () => {
    if (otherActive) return;
    store.update({ voice: { kind: "starting" }, calleeLabel: props.chat.chatType === "ROOM" ? null : (props.chat.name ?? null), micMuted: false });
    const ok = await voice.start(target);
    if (!ok || !voice.getState().voiceRoomId) store.update({ voice: { kind: "blocked", reason: "chat.notice.voiceStartFailed" } });
  };
  const notice = otherActive ? "chat.notice.voiceAlreadyActive" : (state.failure ?? state.notice);
  return (
    <div class="chat-page-voice">
      {state.voiceRoomId ? (
        <>
          <span class="chat-page-incall">{t("chat.page.inCall")}</span>
          <button type="button" class="button" disabled={state.busy} onClick={() => voice.toggleMic(target)}>
            {t(state.micMuted ? "chat.page.micOn" : "chat.page.micOff")}
          </button>
          <button type="button" class="button" disabled={state.busy} onClick={() => voice.leave(target)}>
            {t("chat.page.leaveVoice")}
          </button>
        </>
      ) : (
        <button type="button" class="button" disabled={state.busy || Boolean(otherActive)} onClick={start}>
          {t("chat.page.startVoice")}
        </button>
      )}
      {notice ? (
        <span class="chat-page-voice-notice" role="status">
          {t(notice)}
        </span>
      ) : null}
    </div>
  );
}
