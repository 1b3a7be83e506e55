// The chat bubble: the project room's chat and the user's own chats, friends and requests, the
// voice call strip, and in the chat window the call cards, inside the bubble window's frame like
// every other bubble. The bar window runs only the call watch (`WidgetCallWatch`): it rings and
// hands calls to the chat window.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { I18nProvider, useI18n } from "@/i18n/i18n-provider";
import {
  emitWidgetDataChanged,
  emitWidgetIncomingCallChanged,
  emitWidgetVoiceCallStateChanged,
  isTauriRuntime,
  listenWidgetIncomingCallChanged,
  listenWidgetVoiceCallStateChanged,
  notifyDataChanged,
  tauriCommands,
  type Unsubscribe,
} from "@/shell/bridge";
import { getChatRealtimeClient } from "@/realtime/client";
import { websocketTopics } from "@/realtime/topics";
import { useAgentCommandAutocomplete } from "@/chat/agent-commands";
import { joinedParticipants, loadChatBubble, projectRoomLabelOf, type ChatBubbleData, type ChatScope, type VoiceRoom } from "@/chat/chat-record";
import { sendFromWidget } from "@/chat/send";
import { startCallRingtone, stopCallRingtone } from "@/chat/ringtone";
import { createWidgetCalls, watchCallNotifications, type IncomingCall, type WidgetCalls } from "@/chat/widget-calls";
import { createWidgetVoice, type WidgetVoice } from "@/chat/widget-voice";
import { getVoiceClient } from "@/voice/livekit-voice-client";
import type { VoiceClient } from "@/voice/voice-client";
import { shownTime } from "../data/dates";
import { writeWidgetAgentReplyLastReadSequence } from "../preferences";
import type { WidgetBubbleData } from "../data/types";
import { GhostForm } from "../panels/ghost-form";
import type { WidgetServiceRequest } from "../service";
import { recordWidgetUsage } from "../usage";
import { WidgetBubbleFrame, type BubbleFrameHost } from "./bubble-frame";
import type { RowActions } from "./common";
import "./chat-frame.css";

type View = "list" | "thread" | "newRoom" | "friends";

export interface WidgetChatFrameProps {
  bubble: WidgetBubbleData;
  // The window-side state and effects the page frame lends every bubble.
  host: BubbleFrameHost;
  actions: RowActions;
  request: WidgetServiceRequest;
  user: { id: string | null; teroaId: string | null } | null;
  roomId: string | null;
  windowId: string | null;
  voiceClient?: VoiceClient;
}

const inShellNow = () => isTauriRuntime();

const messageCacheShell = {
  readRoomMessages: (input: { limit: number; roomId: string }) => tauriCommands.readRoomMessages(input),
  syncRoomMessages: (input: Record<string, unknown>) => tauriCommands.syncRoomMessages(input),
};

function openChatWindow(selectedRoomId: string | null) {
  return tauriCommands.openWidgetWindow({ bubbleType: "chat", mode: "DEFAULT", selectedRoomId, windowId: "chat" });
}

function useStore<T>(store: { getState(): T; subscribe(listener: () => void): () => void }): T {
  const [, setTick] = useState(0);
  // Before the first paint, so a change right after it is not missed.
  useLayoutEffect(() => store.subscribe(() => setTick((n) => n + 1)), [store]);
  return store.getState();
}

// The voice and call state of one window, kept in step with the other widget windows.
// Only the bar rings; the chat window shows the cards.
function useWindowCalls(
  request: WidgetServiceRequest,
  userId: () => string | null,
  voiceClient: VoiceClient | undefined,
  onChat: () => void,
  rings: boolean,
) {
  const inShell = inShellNow();
  const { voice, calls } = useMemo(() => {
    const voice = createWidgetVoice({
      request,
      client: voiceClient ?? getVoiceClient(),
      emitVoiceRoomId: (id) => void emitWidgetVoiceCallStateChanged(id).catch(() => {}),
      announceChat: onChat,
      recordUsage: (eventType, itemId) => recordWidgetUsage({ eventType, bubbleType: "chat", itemId }),
    });
    const calls = createWidgetCalls({
      request,
      voice,
      inShell,
      currentUserId: userId,
      emitIncomingCall: (call) => void emitWidgetIncomingCallChanged(call).catch(() => {}),
      openChatWindow: (id) => openChatWindow(id),
      setFloatsOverFullscreen: (enabled) => tauriCommands.setWidgetFloatsOverFullscreen({ bubbleType: "chat", enabled, windowId: "chat" }),
      ringtone: rings ? { start: startCallRingtone, stop: stopCallRingtone } : { start: () => {}, stop: () => {} },
      announceChat: onChat,
    });
    return { voice, calls };
  }, []);
  useEffect(() => {
    if (!inShell) return;
    let live = true;
    const removers: Unsubscribe[] = [];
    const keep = (promise: Promise<Unsubscribe>) => promise.then((remove) => (live ? removers.push(remove) : remove()), () => {});
    keep(
      listenWidgetVoiceCallStateChanged((payload) => {
        const id = typeof payload?.voiceRoomId === "string" ? payload.voiceRoomId : null;
        voice.takeSharedVoiceRoomId(id);
      }),
    );
    keep(listenWidgetIncomingCallChanged((payload) => calls.takeAnnouncedCall((payload?.call as IncomingCall | null) ?? null)));
    return () => {
      live = false;
      removers.forEach((remove) => remove());
      calls.dispose();
      voice.dispose();
    };
  }, []);
  return { voice, calls };
}

// The bar's part of calls: the realtime notifications, the ring and the self-decline.
export function WidgetCallWatch(props: { request: WidgetServiceRequest; user: { id: string | null } | null; voiceClient?: VoiceClient }) {
  const userRef = useRef(props.user?.id ?? null);
  userRef.current = props.user?.id ?? null;
  const announce = () => {
    notifyDataChanged("chat", { source: "desktop-widget" });
    emitWidgetDataChanged("chat").catch(() => {});
  };
  const { voice, calls } = useWindowCalls(props.request, () => userRef.current, props.voiceClient, announce, true);
  const voiceState = useStore(voice);
  useEffect(() => watchCallNotifications(getChatRealtimeClient(), websocketTopics.notifications, calls), [calls]);
  useEffect(() => calls.followVoiceRoom(voiceState.voiceRoom), [voiceState.voiceRoom]);
  return null;
}

export function WidgetChatFrame(props: WidgetChatFrameProps) {
  return (
    <I18nProvider>
      <ChatBubble {...props} />
    </I18nProvider>
  );
}

// The page takes its surface away while it checks the sign-in again; the panel comes back where
// the user left it.
let remembered: { scope: ChatScope; selectedChat: string | null; view: View } = { scope: "direct", selectedChat: null, view: "list" };

export function forgetChatPanelPlace(): void {
  remembered = { scope: "direct", selectedChat: null, view: "list" };
}

function ChatBubble(props: WidgetChatFrameProps) {
  const { t } = useI18n();
  const { request, user, roomId } = props;
  const inShell = inShellNow();
  const [scope, setScope] = useState<ChatScope>(remembered.scope);
  const [selectedChat, setSelectedChat] = useState<string | null>(remembered.selectedChat);
  const [view, setView] = useState<View>(remembered.view);
  useEffect(() => {
    remembered = { scope, selectedChat, view };
  }, [scope, selectedChat, view]);
  const [record, setRecord] = useState<ChatBubbleData | null>(null);
  const [reloads, setReloads] = useState(0);
  const userRef = useRef(user?.id ?? null);
  userRef.current = user?.id ?? null;
  const announceChat = () => {
    setReloads((n) => n + 1);
    notifyDataChanged("chat", { source: "desktop-widget" });
    emitWidgetDataChanged("chat").catch(() => {});
  };
  const { voice, calls } = useWindowCalls(request, () => userRef.current, props.voiceClient, announceChat, false);
  const voiceState = useStore(voice);
  const callState = useStore(calls);

  // The chat part of the data load; the page's own load changing the bubble also reloads it.
  useEffect(() => {
    let live = true;
    loadChatBubble(request, inShell ? messageCacheShell : null, {
      scope,
      selectedDirectChatRoomId: selectedChat,
      roomId,
      roomLabel: props.bubble.roomLabel ? t(props.bubble.roomLabel) : t("widget.data.roomFallback"),
      currentUserId: user?.id ?? null,
      myTeroaId: user?.teroaId ?? null,
      voiceRoomId: voiceState.voiceRoomId,
      voiceConnectionLabel: voiceState.connectionLabel,
      unreadNotificationCount: 0,
      inShell,
    }).then((result) => {
      if (!live) return;
      setRecord(result.record);
      if (result.voiceRoom) voice.setVoiceRoom(result.voiceRoom);
    });
    return () => {
      live = false;
    };
  }, [scope, selectedChat, roomId, user?.id, voiceState.voiceRoomId, reloads, props.bubble]);

  // Marking read, once per chat room shown in this panel.
  const marked = useRef(new Set<string>());
  useEffect(() => {
    const chatRoomId = record?.chatRoomId;
    if (!chatRoomId || view !== "thread" || marked.current.has(chatRoomId) || !(record.lastMessageSequence > 0)) return;
    marked.current.add(chatRoomId);
    request("PATCH", `/api/chat/rooms/${encodeURIComponent(chatRoomId)}/read`, { body: { lastReadSequence: record.lastMessageSequence } }).then(
      () => recordWidgetUsage({ eventType: "chat:read", bubbleType: "chat", itemId: chatRoomId, itemType: "MESSAGE" }),
      () => {},
    );
  }, [record?.chatRoomId, view]);

  const chooseScope = (next: ChatScope) => {
    setScope(next);
    if (next === "room") setView("thread");
    else {
      setSelectedChat(null);
      setView("list");
    }
  };
  const openChat = (chatRoomId: string) => {
    setScope("direct");
    setSelectedChat(chatRoomId);
    setView("thread");
  };

  const isChatWindow = props.windowId === "chat";
  // The cards stay in the ghost form too: a call must be answerable whatever the bubble's look.
  const cards = isChatWindow ? <CallCards calls={calls} callingOut={callingOut(voiceState.voiceRoom, user?.id ?? null)} /> : null;
  const body =
    props.host.mode === "GHOST" ? (
      <>
        {cards}
        <GhostForm type="chat" bubble={props.bubble} />
      </>
    ) : (
      <section class="teroa-chat" data-bubble="chat">
        {cards}
        {view === "newRoom" && record ? (
          <NewChatView record={record} request={request} onBack={() => setView("list")} onOpened={openChat} />
        ) : view === "friends" && record ? (
          <FriendsView record={record} request={request} onBack={() => setView("list")} onOpened={openChat} onChanged={announceChat} />
        ) : (
          <>
            <div class="teroa-chat-scope" role="group" aria-label={t("widget.chat.scope.aria")}>
              {(["direct", "room"] as const).map((value) => (
                <button type="button" key={value} aria-pressed={scope === value} onClick={() => chooseScope(value)}>
                  {t(`widget.chat.scope.${value}`)}
                </button>
              ))}
            </div>
            {!record ? (
              <p class="teroa-chat-muted">{t("widget.data.loading")}</p>
            ) : scope === "direct" && view === "list" ? (
              <ChatList record={record} onNew={() => setView("newRoom")} onFriends={() => setView("friends")} onOpen={openChat} />
            ) : scope === "room" && !roomId ? (
              <p class="teroa-chat-muted">{t("widget.chat.roomScope.emptyBody")}</p>
            ) : (
              <Thread
                record={record}
                voice={voice}
                request={request}
                onBack={scope === "direct" ? () => chooseScope("direct") : null}
                onSent={announceChat}
              />
            )}
          </>
        )}
        {callState.outgoingNotice && !isChatWindow ? <p class="teroa-chat-muted">{t(callState.outgoingNotice)}</p> : null}
      </section>
    );
  return <WidgetBubbleFrame bubble={props.bubble} type="chat" actions={props.actions} host={props.host} body={body} />;
}

function ChatList(props: { record: ChatBubbleData; onNew: () => void; onFriends: () => void; onOpen: (id: string) => void }) {
  const { t } = useI18n();
  const { record } = props;
  return (
    <div class="teroa-chat-list">
      <div class="teroa-chat-quick">
        <button type="button" onClick={props.onNew}>
          {t("widget.chat.quick.newRoom")}
        </button>
        <button type="button" onClick={props.onFriends}>
          {t("widget.chat.quick.manageFriends")}
        </button>
      </div>
      {record.peerRooms.length === 0 ? (
        <p class="teroa-chat-muted">{t("widget.chat.list.empty")}</p>
      ) : (
        <ul>
          {record.peerRooms.map((room) => (
            <li key={room.id}>
              <button type="button" class="teroa-chat-room" onClick={() => props.onOpen(room.id)}>
                {room.chatType === "GROUP" ? <GroupIcon /> : <BubbleIcon />}
                <span>{room.name?.trim() || t("widget.chat.list.title")}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Thread(props: { record: ChatBubbleData; voice: WidgetVoice; request: WidgetServiceRequest; onBack: (() => void) | null; onSent: () => void }) {
  const { t } = useI18n();
  const { record, voice } = props;
  const voiceState = useStore(voice);
  const [draft, setDraft] = useState("");
  const [sending, setSending] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const end = useRef<HTMLLIElement>(null);
  const isRoomChat = record.chatScope === "room" && Boolean(record.chatRoomId);
  const autocomplete = useAgentCommandAutocomplete({
    draft,
    enabled: isRoomChat,
    translate: (key) => t(key),
    onApply: (text) => {
      setDraft(text);
      input.current?.focus();
    },
  });
  useEffect(() => end.current?.scrollIntoView?.({ block: "end" }), [record.messageThread.length]);

  if (!record.chatRoomId) return <p class="teroa-chat-muted">{t("widget.chat.pickHint")}</p>;

  const send = async () => {
    if (!draft.trim() || sending) return;
    setSending(true);
    try {
      const sent = await sendFromWidget(props.request, record, draft, (key) => t(key));
      if (sent?.kind === "agent") {
        recordWidgetUsage({ eventType: "agent:command", bubbleType: "agent", itemId: sent.replyMessageId, itemType: "MESSAGE" });
        // Written before the announcements below, on which the menu orb counts again.
        if (sent.readMark && record.roomId)
          await writeWidgetAgentReplyLastReadSequence(sent.readMark.chatRoomId, sent.readMark.sequence, record.roomId);
        notifyDataChanged("agent", { source: "desktop-widget" });
        emitWidgetDataChanged("agent").catch(() => {});
      } else if (sent) recordWidgetUsage({ eventType: "chat:send", bubbleType: "chat", itemId: record.chatRoomId, itemType: "MESSAGE" });
      setDraft("");
      setStatus("widget.chat.sent");
      props.onSent();
    } catch {
      setStatus("widget.chat.sendFailed");
    } finally {
      setSending(false);
    }
  };
  const target = { roomId: record.roomId ?? null, chatRoomId: record.chatRoomId, voiceRoomId: voiceState.voiceRoomId, isDirectChat: record.isDirectChat };
  const voiceRow = record.rows.find((row) => row.kind === "voice");
  const notice = voiceState.failure ?? voiceState.notice;

  return (
    <div class="teroa-chat-thread">
      <header class="teroa-chat-head">
        {props.onBack ? (
          <button type="button" class="teroa-chat-back" onClick={props.onBack}>
            {t("widget.chat.back")}
          </button>
        ) : null}
        <h2>{t(record.panelLabel, { label: shownLabel(record, t) })}</h2>
        {!voiceState.voiceRoomId ? (
          <button
            type="button"
            class="teroa-chat-call"
            aria-label={t("widget.chat.startVoice")}
            disabled={(!record.roomId && !record.chatRoomId) || voiceState.busy}
            onClick={() => voice.start(target)}
          >
            <PhoneIcon />
          </button>
        ) : null}
      </header>
      {!voiceState.voiceRoomId && (voiceState.endedNotice || notice) ? <p class="teroa-chat-muted">{t(voiceState.endedNotice ?? notice ?? "")}</p> : null}
      {voiceState.voiceRoomId ? (
        <div class="teroa-chat-voice">
          <span>{t(voiceRow?.label ?? record.voiceLabel ?? "widget.chat.voiceWaiting")}</span>
          <ul class="teroa-chat-people">
            {record.voiceParticipantList.length === 0 ? (
              <li>{t("widget.chat.noParticipants")}</li>
            ) : (
              record.voiceParticipantList.map((person) => {
                const muted = voiceState.participantMics[person.userId] ?? person.micMuted;
                return (
                  <li
                    key={person.userId}
                    class={voiceState.speaking.has(person.userId) ? "is-speaking" : undefined}
                    aria-label={`${person.userName} — ${t(muted ? "widget.chat.micOff" : "widget.chat.micOn")}`}
                  >
                    {muted ? <MutedIcon /> : person.userName.slice(0, 1)}
                  </li>
                );
              })
            )}
          </ul>
          <button type="button" disabled={voiceState.busy} onClick={() => voice.toggleMic(target)}>
            {t(voiceState.micMuted ? "widget.chat.micOff" : "widget.chat.micOn")}
          </button>
          <button type="button" disabled={voiceState.busy} onClick={() => voice.leave(target)}>
            {t("widget.chat.leaveVoice")}
          </button>
          {notice ? <p class="teroa-chat-muted">{t(notice)}</p> : null}
        </div>
      ) : null}
      <ol class="teroa-chat-messages">
        {record.messageThread.length === 0 ? (
          <li class="teroa-chat-muted">{t("widget.chat.noMessages")}</li>
        ) : (
          record.messageThread.map((message) => (
            <li key={message.id} class={message.mine ? "is-mine" : undefined}>
              {!message.mine ? <span class="teroa-chat-sender">{message.senderName}</span> : null}
              <span class="teroa-chat-text">{message.text}</span>
              <time>{shownTime(message.createdAt)}</time>
            </li>
          ))
        )}
        <li ref={end} aria-hidden="true" />
      </ol>
      {autocomplete.open ? (
        <ul class="teroa-chat-commands" role="listbox" aria-label={t("chat.agentCommands.listLabel")}>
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
              <strong>{t(entry.commandKey)}</strong> <span>{t(entry.descriptionKey)}</span>
            </li>
          ))}
          <li class="teroa-chat-muted" aria-hidden="true">
            {t("chat.agentCommands.hint")}
          </li>
        </ul>
      ) : null}
      {status ? (
        <p class="teroa-chat-status" role="status">
          {t(status)}
        </p>
      ) : null}
      <form
        class="teroa-chat-composer"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <input
          ref={input}
          aria-label={t("widget.chat.composerLabel")}
          placeholder={t("widget.data.chat.inputPlaceholder")}
          value={draft}
          disabled={!record.chatRoomId || sending}
          onInput={(event) => setDraft((event.target as HTMLInputElement).value)}
          onKeyDown={(event) => {
            if (autocomplete.handleKeyDown(event)) return;
          }}
        />
        <button type="submit" aria-label={t("widget.chat.sendMessage")} disabled={!draft.trim() || !record.chatRoomId || sending}>
          {t("widget.chat.send")}
        </button>
      </form>
    </div>
  );
}

function NewChatView(props: { record: ChatBubbleData; request: WidgetServiceRequest; onBack: () => void; onOpened: (id: string) => void }) {
  const { t } = useI18n();
  const { record, request } = props;
  const [selected, setSelected] = useState<string[]>([]);
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setFailed(false);
    try {
      const room = (await action()) as { id?: string } | null;
      if (room?.id) props.onOpened(room.id);
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };
  const direct = (userId: string) => run(() => request("POST", "/api/chat/direct-rooms", { body: { targetUserId: userId } }));
  const group = () =>
    run(() => {
      const names = record.friends.filter((friend) => selected.includes(friend.userId)).slice(0, 3).map((friend) => friend.name);
      return request("POST", "/api/chat/group-rooms", { body: { memberUserIds: selected, name: name.trim() || names.join(", ") } });
    });
  return (
    <div class="teroa-chat-form">
      <header class="teroa-chat-head">
        <button type="button" class="teroa-chat-back" onClick={props.onBack}>
          {t("widget.chat.back")}
        </button>
        <h2>{t("widget.chat.newRoom.title")}</h2>
      </header>
      {record.friends.length === 0 ? (
        <p class="teroa-chat-muted">{t("widget.chat.newRoom.friendsEmpty")}</p>
      ) : (
        <ul class="teroa-chat-people-list">
          {record.friends.map((friend) => {
            const chosen = selected.includes(friend.userId);
            return (
              <li key={friend.userId}>
                <span>{friend.name}</span>
                <button type="button" disabled={busy} onClick={() => direct(friend.userId)}>
                  {t("widget.chat.newRoom.direct")}
                </button>
                <button
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => setSelected((old) => (chosen ? old.filter((id) => id !== friend.userId) : [...old, friend.userId]))}
                >
                  {t(chosen ? "widget.chat.newRoom.deselect" : "widget.chat.newRoom.selectForGroup")}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <label>
        {t("widget.chat.newRoom.groupName")}
        <input value={name} placeholder={t("widget.chat.newRoom.groupNamePlaceholder")} onInput={(event) => setName((event.target as HTMLInputElement).value)} />
      </label>
      <p class="teroa-chat-muted">
        {t("widget.chat.newRoom.selectedCount", { count: selected.length })}
        {selected.length < 2 ? ` · ${t("widget.chat.newRoom.minGroupSelection")}` : ""}
      </p>
      <button type="button" class="is-primary" disabled={selected.length < 2 || busy} onClick={group}>
        {t(busy ? "widget.chat.newRoom.creating" : "widget.chat.newRoom.createGroup")}
      </button>
      {failed ? <p class="teroa-chat-status">{t("widget.chat.newRoom.createFailed")}</p> : null}
    </div>
  );
}

function FriendsView(props: {
  record: ChatBubbleData;
  request: WidgetServiceRequest;
  onBack: () => void;
  onOpened: (id: string) => void;
  onChanged: () => void;
}) {
  const { t } = useI18n();
  const { record, request } = props;
  const [copied, setCopied] = useState(false);
  const [query, setQuery] = useState("");
  const [search, setSearch] = useState<{ kind: "idle" } | { kind: "searching" } | { kind: "none" } | { kind: "found"; user: { name: string; teroaId: string }; sent: boolean }>({
    kind: "idle",
  });
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(record.myTeroaId ?? "");
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    } catch {
      // nothing copied, nothing said
    }
  };
  const find = async () => {
    const handle = query.trim().replace(/^@/, "");
    if (!handle) return;
    setSearch({ kind: "searching" });
    try {
      const user = (await request("GET", `/api/friends/search?teroaId=${encodeURIComponent(handle)}`)) as { name?: string; teroaId?: string } | null;
      setSearch(user ? { kind: "found", user: { name: user.name ?? handle, teroaId: user.teroaId ?? handle }, sent: false } : { kind: "none" });
    } catch {
      setSearch({ kind: "none" });
    }
  };
  const askFriend = async (teroaId: string) => {
    try {
      await request("POST", "/api/friend-requests", { body: { teroaId } });
      setSearch((old) => (old.kind === "found" ? { ...old, sent: true } : old));
    } catch {
      // the button stays for another try
    }
  };
  const respond = async (id: string, answer: "accept" | "reject") => {
    await request("PATCH", `/api/friend-requests/${encodeURIComponent(id)}/${answer}`).then(props.onChanged, () => {});
  };
  const direct = async (userId: string) => {
    const room = (await request("POST", "/api/chat/direct-rooms", { body: { targetUserId: userId } }).catch(() => null)) as { id?: string } | null;
    if (room?.id) props.onOpened(room.id);
  };
  const mine = (requesterId?: string) => requesterId !== undefined && requesterId === record.currentUserId;
  return (
    <div class="teroa-chat-form">
      <header class="teroa-chat-head">
        <button type="button" class="teroa-chat-back" onClick={props.onBack}>
          {t("widget.chat.back")}
        </button>
        <h2>{t("widget.chat.social.title")}</h2>
      </header>
      <p>
        <span class="teroa-chat-muted">{t("widget.chat.social.myTeroaId")}</span> <strong>@{record.myTeroaId ?? ""}</strong>{" "}
        <button type="button" onClick={copy}>
          {t(copied ? "widget.chat.social.copied" : "widget.chat.social.copy")}
        </button>
      </p>
      <form
        class="teroa-chat-composer"
        onSubmit={(event) => {
          event.preventDefault();
          void find();
        }}
      >
        <input
          aria-label={t("widget.chat.social.searchLabel")}
          placeholder={t("widget.chat.social.searchPlaceholder")}
          value={query}
          onInput={(event) => setQuery((event.target as HTMLInputElement).value)}
        />
        <button type="submit">{t("widget.chat.social.searchCta")}</button>
      </form>
      {search.kind === "searching" ? <p class="teroa-chat-muted">{t("widget.chat.search.searching")}</p> : null}
      {search.kind === "none" ? <p class="teroa-chat-muted">{t("widget.chat.search.empty")}</p> : null}
      {search.kind === "found" ? (
        <p>
          {search.user.name}{" "}
          <button type="button" disabled={search.sent} onClick={() => askFriend(search.user.teroaId)}>
            {t(search.sent ? "widget.chat.search.sent" : "widget.chat.search.sendRequest")}
          </button>
        </p>
      ) : null}
      <h3>{t("widget.chat.friends.title")}</h3>
      {record.friends.length === 0 ? (
        <p class="teroa-chat-muted">{t("widget.chat.friends.empty")}</p>
      ) : (
        <ul class="teroa-chat-people-list">
          {record.friends.map((friend) => (
            <li key={friend.userId}>
              <button type="button" class="teroa-chat-room" onClick={() => direct(friend.userId)}>
                {friend.name}
              </button>
            </li>
          ))}
        </ul>
      )}
      {record.friendRequests.length ? (
        <>
          <h3>{t("widget.chat.requests.title")}</h3>
          <ul class="teroa-chat-people-list">
            {record.friendRequests.map((entry) =>
              mine(entry.requesterId) ? (
                <li key={entry.id}>
                  <span>{entry.receiverName}</span> <span class="teroa-chat-muted">{t("widget.chat.requests.waiting")}</span>
                </li>
              ) : (
                <li key={entry.id}>
                  <span>{entry.requesterName}</span>
                  <button type="button" onClick={() => respond(entry.id, "accept")}>
                    {t("widget.chat.requests.accept")}
                  </button>
                  <button type="button" onClick={() => respond(entry.id, "reject")}>
                    {t("widget.chat.requests.reject")}
                  </button>
                </li>
              ),
            )}
          </ul>
        </>
      ) : null}
    </div>
  );
}

// A call this user opened that nobody else has joined yet.
function callingOut(room: VoiceRoom | null, userId: string | null): boolean {
  return room !== null && room.status === "OPEN" && userId !== null && room.createdByUserId === userId && joinedParticipants(room).length <= 1;
}

function CallCards({ calls, callingOut }: { calls: WidgetCalls; callingOut: boolean }) {
  const { t } = useI18n();
  const state = useStore(calls);
  if (state.incoming) {
    const call = state.incoming;
    return (
      <div class="teroa-call-card" role="dialog" aria-label={t("layout.voiceCall.aria")} data-teroa-interactive="true">
        <PhoneIcon />
        <p>
          <strong>{call.callerName}</strong> {t("layout.voiceCall.hint")}
        </p>
        <button type="button" class="is-primary" disabled={state.accepting} onClick={() => calls.accept(call)}>
          {t(state.accepting ? "layout.voiceCall.connecting" : "layout.voiceCall.accept")}
        </button>
        <button type="button" disabled={state.accepting} onClick={() => calls.decline(call)}>
          {t("layout.voiceCall.decline")}
        </button>
      </div>
    );
  }
  if (!callingOut && !state.outgoingNotice) return null;
  return (
    <div class="teroa-call-card" role="status" aria-label={t("layout.voiceCall.outgoingAria")} data-teroa-interactive="true">
      <p>{t("layout.voiceCall.outgoingHint")}</p>
      {state.outgoingNotice ? <p>{t(state.outgoingNotice)}</p> : null}
      {callingOut ? (
        <button type="button" onClick={() => calls.cancelOutgoing()}>
          {t("layout.voiceCall.cancel")}
        </button>
      ) : null}
    </div>
  );
}

// The room's own name when the page knows none better than the fallback.
function shownLabel(record: ChatBubbleData, t: (key: string) => string): string {
  const label = record.panelValues.label;
  if (record.chatScope === "room" && (!label || label === t("widget.data.roomFallback")) && record.chatRoomName)
    return projectRoomLabelOf(record.chatRoomName, label);
  return label;
}

const iconProps = { width: 16, height: 16, viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", "stroke-width": 2, "aria-hidden": "true" } as const;

function PhoneIcon() {
  return (
    <svg {...iconProps}>
      <path d="M5 3h4l2 5-3 2a12 12 0 0 0 6 6l2-3 5 2v4a2 2 0 0 1-2 2A18 18 0 0 1 3 5a2 2 0 0 1 2-2z" />
    </svg>
  );
}

function BubbleIcon() {
  return (
    <svg {...iconProps}>
      <path d="M4 5h16v11H9l-5 4z" />
    </svg>
  );
}

function GroupIcon() {
  return (
    <svg {...iconProps}>
      <circle cx="9" cy="8" r="3" />
      <circle cx="17" cy="9" r="2.5" />
      <path d="M3 20c0-3.5 2.7-6 6-6s6 2.5 6 6M15 15c3 0 6 2 6 5" />
    </svg>
  );
}

function MutedIcon() {
  return (
    <svg {...iconProps} width={12} height={12}>
      <path d="M9 5a3 3 0 0 1 6 0v6a3 3 0 0 1-6 0zM5 11a7 7 0 0 0 14 0M12 18v3M3 3l18 18" />
    </svg>
  );
}
