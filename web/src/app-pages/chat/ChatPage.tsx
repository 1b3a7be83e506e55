// The main window's chat: a project room's chat or the user's own chats, the thread with pushed
// messages, sending (with the room agent's commands), friends, and voice calls.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { keepPageChoice } from "@/routing/history";
import { apiRequest } from "@/service/api-client";
import { startRead } from "@/service/start-reads";
import { getChatRealtimeClient, type RealtimeClient } from "@/realtime/client";
import { NOTIFICATION_SOUND } from "@/realtime/notification-intake";
import { websocketTopics } from "@/realtime/topics";
import { getVoiceStore } from "@/realtime/voice-store";
import { getActiveProjectRoomId, setActiveProjectRoomId } from "@/startup/active-project-room";
import { writeWindowsChatRoomsCache } from "@/startup/room-list-caches";
import { isTauriRuntime, notifyDataChanged, tauriCommands } from "@/shell/bridge";
import { createPageSound } from "@/ui/page-sound";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import type { ChatRequest, ChatRoom, VoiceRoom } from "@/chat/chat-record";
import { readCachedMessages, writeCachedMessages } from "@/chat/message-cache";
import { acceptPushedMessage, isAgentReply, lastSequenceOf, mergeMessage, messageText, rowsOf, sortBySequence, type ChatMessage } from "@/chat/messages";
import { newClientId, planPageSend, sendAgentCommand } from "@/chat/send";
import { suggestionsOf, type ReplySuggestion } from "@/chat/agent-reply";
import { splashMessage } from "@/chat/emoji-splash";
import { sendPageMessage, type OutgoingMessage, type ReplyTarget } from "@/chat/page-message";
import { createWidgetVoice } from "@/chat/widget-voice";
import { getVoiceClient } from "@/voice/livekit-voice-client";
import type { VoiceClient } from "@/voice/voice-client";
import { failedLoad, type LoadState } from "../load-state";
import { PageStatus } from "../PageStatus";
import { ChatPeoplePanel } from "./ChatPeoplePanel";
import { useFollowCallState, useVoiceRoomWatch } from "./use-voice-room-watch";
import { findJoinableVoiceRoom, joinOpenVoiceRoom, withMicStatus } from "./voice-join";
import { chatWithId, chooseShownChat, projectRoomLabelOf, readChatPageQuery, type ChatPageMode } from "./chat-page-model";
import { ChatComposer } from "./ChatComposer";
import { ChatMessageItem } from "./ChatMessageItem";
import { EmojiSplashLayer } from "./EmojiSplashLayer";
import "./chat-page.css";
import "./chat-messages.css";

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
  // Suggestions of the command replies of this visit, by reply message id.
  const [suggestions, setSuggestions] = useState<Record<string, ReplySuggestion[]>>({});
  const [showFriends, setShowFriends] = useState(query.openFriends);
  const [reloads, setReloads] = useState(0);
  const meRef = useRef<string | null>(null);
  meRef.current = me.id;
  const loaded = state.kind === "ready" ? state.data : null;
  const chat = loaded?.chat ?? null;
  const isProjectRoomChat = chat?.chatType === "ROOM";

  useEffect(() => {
    startRead("page", "/api/me", () => request("GET", "/api/me")).then(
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
      const rooms = rowsOf<ChatRoom>(await startRead("page", "/api/chat/rooms", () => request("GET", "/api/chat/rooms")));
      if (inShell) writeWindowsChatRoomsCache(rooms);
      const shown = chooseShownChat(rooms, mode, projectRoomId, chosenChat);
      let shownChat = shown.chat;
      if (shown.needsProjectChat && projectRoomId)
        shownChat = ((await request("POST", `/api/project-rooms/${encodeURIComponent(projectRoomId)}/chat-room`).catch(() => null)) as ChatRoom | null) ?? null;
      if (shownChat) shownChat = chatWithId(shownChat);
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
      splashMessage({ ...message, text: messageText(message), senderId: message.sender?.id ?? null });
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

  const send = async (outgoing: OutgoingMessage): Promise<boolean> => {
    if (!chat) return false;
    const draft = outgoing.text;
    // A file always goes out as a message, with the text as its caption.
    const plan = outgoing.file ? { kind: "file" as const } : planPageSend(draft, { isProjectRoomChat, roomId: chat.roomId ?? null }, (key) => t(key));
    if (plan.kind === "nothing") return false;
    if (plan.kind === "refused") {
      setNotice(plan.notice);
      return false;
    }
    setNotice(null);
    try {
      if (plan.kind === "message" || plan.kind === "file") {
        const scope = { chatRoomId: chat.id, projectRoomId: isProjectRoomChat ? (chat.roomId ?? null) : null };
        const result = await sendPageMessage(request, scope, outgoing);
        const sent = result.reply as ChatMessage | null;
        const known = sent && typeof sent.id === "string" && typeof sent.roomSequence === "number";
        if (known) setMessages((messages) => mergeMessage(messages, sent));
        splashMessage({
          id: known ? sent.id : result.clientMessageId,
          clientMessageId: result.clientMessageId,
          chatRoomId: chat.id,
          messageType: String(result.request.messageType),
          text: String((result.request.body as { text?: unknown }).text ?? ""),
          senderId: me.id,
        });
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
        const offered = plan.mode === "SUGGEST" && reply?.message?.id ? suggestionsOf(reply) : [];
        if (offered.length > 0) setSuggestions((current) => ({ ...current, [reply!.message!.id]: offered }));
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

  // The page's own choices go into its address, so that the address says what the page shows and a
  // later link to another address always moves it.
  const switchMode = (next: ChatPageMode) => {
    setMode(next);
    setNotice(null);
    keepPageChoice("mode", next);
  };
  const toggleFriends = () => {
    const open = !showFriends;
    setShowFriends(open);
    keepPageChoice("friends", open ? "1" : null);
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
          <button type="button" class="button" aria-pressed={showFriends} onClick={toggleFriends}>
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
              suggestions={suggestions}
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
  suggestions: Record<string, ReplySuggestion[]>;
  notice: string | null;
  onSend: (outgoing: OutgoingMessage) => Promise<boolean>;
  request: ChatRequest;
  voiceClient?: VoiceClient;
}) {
  const { t } = useI18n();
  // The message being answered belongs to the chat it was chosen in.
  const [answering, setAnswering] = useState<{ chatRoomId: string; target: ReplyTarget } | null>(null);
  const replyTo = answering?.chatRoomId === props.chat.id ? answering.target : null;
  const setReplyTo = (target: ReplyTarget | null) => setAnswering(target ? { chatRoomId: props.chat.id, target } : null);
  const end = useRef<HTMLLIElement>(null);
  // A new message, or a reply taking the place of its stand-in, brings the end into view.
  const lastId = props.messages[props.messages.length - 1]?.id;
  useEffect(() => end.current?.scrollIntoView?.({ block: "end" }), [props.messages.length, lastId, props.suggestions]);
  const send = async (outgoing: OutgoingMessage) => {
    const sent = await props.onSend(outgoing);
    if (sent) setReplyTo(null);
    return sent;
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
      <div class="chat-page-stage">
        <ol class="chat-page-messages">
          {props.messages.length === 0 ? <li class="page-status">{t("chat.page.noMessages")}</li> : null}
          {props.messages.map((message) => (
            <ChatMessageItem
              key={message.id}
              message={message}
              mine={props.me.id !== null && message.sender?.id === props.me.id}
              suggestions={props.suggestions[message.id]}
              request={props.request}
              onReply={setReplyTo}
            />
          ))}
          <li ref={end} aria-hidden="true" class="chat-page-end" />
        </ol>
        <EmojiSplashLayer chatRoomId={props.chat.id} />
      </div>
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
      <ChatComposer commandsEnabled={props.isProjectRoomChat} replyTo={replyTo} onCancelReply={() => setReplyTo(null)} onSend={send} />
    </article>
  );
}

function playMessageSound(): void {
  try {
    const sound = createPageSound(NOTIFICATION_SOUND.src);
    sound.volume = NOTIFICATION_SOUND.volume;
    void sound.play()?.catch(() => {});
  } catch {
    // a page that may not play sound stays quiet
  }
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
  // A call someone else opened in this chat, looked up again whenever this window leaves one.
  const [joinable, setJoinable] = useState<VoiceRoom | null>(null);
  const [joinNotice, setJoinNotice] = useState<string | null>(null);
  const [joining, setJoining] = useState(false);
  useEffect(() => {
    setJoinable(null);
    if (state.voiceRoomId) return;
    let current = true;
    findJoinableVoiceRoom(props.request, props.chat, props.me.id)
      .then((room) => current && setJoinable(room))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [props.chat.id, props.me.id, state.voiceRoomId]);
  const join = async () => {
    if (!joinable || otherActive || joining) return;
    setJoining(true);
    setJoinNotice(null);
    const result = await joinOpenVoiceRoom(voice, props.request, joinable);
    setJoining(false);
    if (result.ok) {
      store.update({ calleeLabel: props.chat.chatType === "ROOM" ? null : (props.chat.name ?? null), micMuted: false });
      notifyDataChanged("chat", { source: "chat-page" });
    } else setJoinNotice(result.notice);
  };
  const toggleMic = async () => {
    const wasMuted = state.micMuted;
    if (!(await voice.toggleMic(target))) return;
    const room = voice.getState().voiceRoom;
    if (room) voice.setVoiceRoom(withMicStatus(room, props.me.id, !wasMuted));
  };
  const ownRoom = state.voiceRoom?.createdByUserId != null && state.voiceRoom.createdByUserId === props.me.id;
  const notice = otherActive ? "chat.notice.voiceAlreadyActive" : (state.failure ?? state.notice ?? joinNotice);
  return (
    <div class="chat-page-voice">
      {state.voiceRoomId ? (
        <>
          <span class="chat-page-incall">{t("chat.page.inCall")}</span>
          <button type="button" class="button" disabled={state.busy} onClick={toggleMic}>
            {t(state.micMuted ? "chat.page.micOn" : "chat.page.micOff")}
          </button>
          <button type="button" class="button" disabled={state.busy} onClick={() => voice.leave(target)}>
            {t("chat.page.leaveVoice")}
          </button>
          {/* A direct chat's leave already ends the call; elsewhere the one who opened it may end it for all. */}
          {ownRoom && !target.isDirectChat ? (
            <button type="button" class="button" disabled={state.busy} onClick={() => voice.leave({ ...target, isDirectChat: true })}>
              {t("chat.page.endVoice")}
            </button>
          ) : null}
        </>
      ) : joinable ? (
        <button type="button" class="button" disabled={joining || state.busy || Boolean(otherActive)} onClick={join}>
          {t("chat.page.joinVoice")}
        </button>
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
