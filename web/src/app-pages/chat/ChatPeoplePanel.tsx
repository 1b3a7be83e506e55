// The chat page's people: the chat on screen (invite to it, leave it, or invite to its project
// room), the user's handle, finding someone by handle, friend requests, friends with their direct
// chats, and new group chats.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge";
import { useDataRefresh } from "@/shell/bridge/data-refresh";
import type { ChatRequest, ChatRoom, FriendRequestRow, FriendRow } from "@/chat/chat-record";
import {
  answerFriendRequest,
  canLeaveChat,
  cancelRoomInvitation,
  createGroupChat,
  invitationLabel,
  inviteToChat,
  leaveChat,
  listFriendRequests,
  listFriends,
  listRoomInvitations,
  MIN_GROUP_MEMBERS,
  openDirectChat,
  removeFriend,
  searchByHandle,
  sendFriendRequest,
  sendRoomInvitation,
  splitRequests,
  type HandleSearch,
  type RoomInvitation,
} from "@/chat/people";
import "./chat-people.css";

// The page's own announcements; it reloads itself after its actions.
const SOURCE = "chat-page";

export interface ChatPeoplePanelProps {
  request: ChatRequest;
  me: { id: string | null; teroaId: string | null };
  chat: ChatRoom | null;
  // A chat was opened or made: the page shows it.
  onOpened: (chatRoomId: string) => void;
  // The user left the chat on screen.
  onLeft: () => void;
}

type Search = { kind: "idle" } | { kind: "searching" } | HandleSearch;

export function ChatPeoplePanel(props: ChatPeoplePanelProps) {
  const { t } = useI18n();
  const { request } = props;
  const [friends, setFriends] = useState<FriendRow[]>([]);
  const [requests, setRequests] = useState<FriendRequestRow[]>([]);
  const [query, setQuery] = useState("");
  const [search, setSearch] = useState<Search>({ kind: "idle" });
  const [requested, setRequested] = useState<Set<string>>(new Set());
  const [selected, setSelected] = useState<string[]>([]);
  const [groupName, setGroupName] = useState("");
  const [creating, setCreating] = useState(false);
  const [armed, setArmed] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ key: string; values?: Record<string, string>; warn: boolean } | null>(null);

  const load = () => {
    listFriends(request).then(setFriends, () => {});
    listFriendRequests(request).then(setRequests, () => {});
  };
  useEffect(load, []);
  useDataRefresh({ domains: ["friend"], ignoreSource: SOURCE, onRefresh: load });

  const say = (key: string, warn = false, values?: Record<string, string>) => setNotice({ key, values, warn });
  // Every action says how it went; a failure keeps what the user typed.
  const act = async (action: () => Promise<unknown>, done: string | null, failed: string, domain: string | null = "friend") => {
    try {
      await action();
      if (done) say(done);
      if (domain) notifyDataChanged(domain, { source: SOURCE });
      return true;
    } catch {
      say(failed, true);
      return false;
    }
  };

  const find = async () => {
    setSearch({ kind: "searching" });
    const found = await searchByHandle(request, query);
    setSearch(found ?? { kind: "idle" });
  };
  const askFriend = async (teroaId: string) => {
    if (await act(() => sendFriendRequest(request, teroaId), "chat.people.search.requestSent", "chat.people.search.requestFailed")) {
      setRequested((old) => new Set(old).add(teroaId));
      load();
    }
  };
  const answer = async (row: FriendRequestRow, choice: "accept" | "reject") => {
    const done = choice === "accept" ? "chat.people.requests.accepted" : "chat.people.requests.rejected";
    if (await act(() => answerFriendRequest(request, row.id, choice), done, "chat.people.requests.answerFailed")) load();
  };
  const unfriend = async (friend: FriendRow) => {
    // The first press arms the button; the second removes.
    if (armed !== `friend:${friend.userId}`) return setArmed(`friend:${friend.userId}`);
    setArmed(null);
    if (await act(() => removeFriend(request, friend.userId), "chat.people.friends.removed", "chat.people.friends.removeFailed")) {
      setSelected((old) => old.filter((id) => id !== friend.userId));
      load();
    }
  };
  const direct = async (friend: FriendRow) => {
    try {
      const room = await openDirectChat(request, friend.userId);
      if (room) props.onOpened(room.id);
    } catch {
      say("chat.people.friends.directFailed", true);
    }
  };
  const toggle = (userId: string) => setSelected((old) => (old.includes(userId) ? old.filter((id) => id !== userId) : [...old, userId]));
  const members = friends.filter((friend) => selected.includes(friend.userId));
  const createGroup = async () => {
    if (creating || members.length < MIN_GROUP_MEMBERS) return;
    setCreating(true);
    try {
      const room = await createGroupChat(request, members, groupName);
      if (!room) throw new Error("no chat");
      setSelected([]);
      setGroupName("");
      say("chat.people.group.created");
      notifyDataChanged("chat", { source: SOURCE });
      props.onOpened(room.id);
    } catch {
      say("chat.people.group.createFailed", true);
    } finally {
      setCreating(false);
    }
  };

  const { received, sent } = splitRequests(requests, props.me.id);

  return (
    <aside class="chat-page-friends chat-people" aria-label={t("chat.people.title")}>
      <h2>{t("chat.people.title")}</h2>
      {notice ? (
        <p class={`chat-people-notice${notice.warn ? " is-warning" : ""}`} role={notice.warn ? "alert" : "status"}>
          {t(notice.key, notice.values)}
        </p>
      ) : null}
      {props.chat ? (
        <ChatSection
          chat={props.chat}
          friends={friends}
          request={request}
          armed={armed}
          setArmed={setArmed}
          say={say}
          act={act}
          onLeft={props.onLeft}
        />
      ) : null}

      <section class="chat-people-section" aria-labelledby="chat-people-find">
        <h3 id="chat-people-find">{t("chat.people.search.title")}</h3>
        <p class="chat-page-handle">
          {t("widget.chat.social.myTeroaId")} <strong>@{props.me.teroaId ?? ""}</strong>
        </p>
        <form
          class="chat-page-search"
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
          <button type="submit" class="button" disabled={search.kind === "searching"}>
            {t("widget.chat.social.searchCta")}
          </button>
        </form>
        {search.kind === "searching" ? <p class="page-status">{t("widget.chat.search.searching")}</p> : null}
        {search.kind === "none" ? <p class="page-status">{t("widget.chat.search.empty")}</p> : null}
        {search.kind === "failed" ? (
          <p class="chat-people-notice is-warning" role="alert">
            {t("chat.people.search.failed")}
          </p>
        ) : null}
        {search.kind === "found" ? (
          <div class="chat-people-row chat-people-found">
            <span class="chat-people-name">
              {search.user.name} <small>@{search.user.teroaId}</small>
            </span>
            {friends.some((friend) => friend.userId === search.user.userId) ? (
              <span class="chat-people-muted">{t("chat.people.search.alreadyFriend")}</span>
            ) : sent.some((row) => row.receiverId === search.user.userId) && !requested.has(search.user.teroaId ?? "") ? (
              <span class="chat-people-muted">{t("widget.chat.requests.waiting")}</span>
            ) : (
              <button
                type="button"
                class="button"
                disabled={requested.has(search.user.teroaId ?? "")}
                onClick={() => askFriend(search.user.teroaId ?? "")}
              >
                {t(requested.has(search.user.teroaId ?? "") ? "widget.chat.search.sent" : "widget.chat.search.sendRequest")}
              </button>
            )}
          </div>
        ) : null}
      </section>

      {requests.length > 0 ? (
        <section class="chat-people-section" aria-labelledby="chat-people-requests">
          <h3 id="chat-people-requests">{t("widget.chat.requests.title")}</h3>
          <ul class="list">
            {received.map((row) => (
              <li key={row.id} class="chat-people-row">
                <span class="chat-people-name">{row.requesterName}</span>
                <span class="chat-people-actions">
                  <button type="button" class="button is-primary" onClick={() => answer(row, "accept")}>
                    {t("widget.chat.requests.accept")}
                  </button>
                  <button type="button" class="button" onClick={() => answer(row, "reject")}>
                    {t("widget.chat.requests.reject")}
                  </button>
                </span>
              </li>
            ))}
            {sent.map((row) => (
              <li key={row.id} class="chat-people-row">
                <span class="chat-people-name">{row.receiverName}</span>
                <span class="chat-people-muted">{t("widget.chat.requests.waiting")}</span>
              </li>
            ))}
          </ul>
        </section>
      ) : null}

      <section class="chat-people-section" aria-labelledby="chat-people-friends">
        <h3 id="chat-people-friends">{t("widget.chat.friends.title")}</h3>
        {friends.length === 0 ? (
          <p class="page-status">{t("widget.chat.friends.empty")}</p>
        ) : (
          <ul class="list">
            {friends.map((friend) => (
              <li key={friend.userId} class="chat-people-row chat-page-friend">
                <span class="chat-people-pick">
                  <input
                    type="checkbox"
                    aria-label={t("chat.people.group.pickNamed", { name: friend.name })}
                    checked={selected.includes(friend.userId)}
                    onChange={() => toggle(friend.userId)}
                  />
                  <span class="chat-people-name">{friend.name}</span>
                </span>
                <span class="chat-people-actions">
                  <button type="button" class="button" aria-label={t("chat.people.friends.directNamed", { name: friend.name })} onClick={() => direct(friend)}>
                    {t("chat.page.startDirect")}
                  </button>
                  <button
                    type="button"
                    class="button is-quiet"
                    aria-label={t(armed === `friend:${friend.userId}` ? "chat.people.friends.removeConfirmNamed" : "chat.people.friends.removeNamed", {
                      name: friend.name,
                    })}
                    onClick={() => unfriend(friend)}
                  >
                    {t(armed === `friend:${friend.userId}` ? "chat.people.friends.removeConfirm" : "chat.people.friends.remove")}
                  </button>
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>

      <section class="chat-people-section" aria-labelledby="chat-people-group">
        <h3 id="chat-people-group">{t("chat.people.group.title")}</h3>
        <form
          class="chat-people-group"
          onSubmit={(event) => {
            event.preventDefault();
            void createGroup();
          }}
        >
          <input
            aria-label={t("widget.chat.newRoom.groupName")}
            placeholder={t("chat.people.group.namePlaceholder")}
            value={groupName}
            onInput={(event) => setGroupName((event.target as HTMLInputElement).value)}
          />
          <p class="chat-people-muted">
            {t("widget.chat.newRoom.selectedCount", { count: members.length })}
            {members.length < MIN_GROUP_MEMBERS ? ` · ${t("widget.chat.newRoom.minGroupSelection")}` : ""}
          </p>
          <button type="submit" class="button is-primary" disabled={creating || members.length < MIN_GROUP_MEMBERS}>
            {t(creating ? "widget.chat.newRoom.creating" : "widget.chat.newRoom.createGroup")}
          </button>
        </form>
      </section>
    </aside>
  );
}

type Act = (action: () => Promise<unknown>, done: string | null, failed: string, domain?: string | null) => Promise<boolean>;

// What can be done with the chat on screen: a group takes more friends, a direct or group chat
// can be left, and a project room's chat invites friends to the room.
function ChatSection(props: {
  chat: ChatRoom;
  friends: FriendRow[];
  request: ChatRequest;
  armed: string | null;
  setArmed: (key: string | null) => void;
  say: (key: string, warn?: boolean, values?: Record<string, string>) => void;
  act: Act;
  onLeft: () => void;
}) {
  const { t } = useI18n();
  const { chat, request } = props;
  const roomId = chat.chatType === "ROOM" ? (chat.roomId ?? null) : null;
  const [invitations, setInvitations] = useState<RoomInvitation[]>([]);
  const [invited, setInvited] = useState<Set<string>>(new Set());
  useEffect(() => {
    setInvited(new Set());
    setInvitations([]);
    if (roomId) listRoomInvitations(request, roomId).then(setInvitations, () => {});
  }, [chat.id, roomId]);

  const inviteToGroup = async (friend: FriendRow) => {
    if (await props.act(() => inviteToChat(request, chat.id, [friend.userId]), null, "chat.people.chat.inviteFailed", "chat")) {
      setInvited((old) => new Set(old).add(friend.userId));
      props.say("chat.people.chat.invited", false, { name: friend.name });
    }
  };
  const leave = async () => {
    if (props.armed !== `leave:${chat.id}`) return props.setArmed(`leave:${chat.id}`);
    props.setArmed(null);
    if (await props.act(() => leaveChat(request, chat.id), "chat.people.chat.left", "chat.people.chat.leaveFailed", "chat")) props.onLeft();
  };
  const inviteToRoom = async (friend: FriendRow) => {
    if (!roomId) return;
    const outcome = await sendRoomInvitation(request, roomId, friend.userId);
    if (!outcome.ok) return props.say(outcome.notice, true);
    props.say("chat.people.invite.sent", false, { name: friend.name });
    notifyDataChanged("project-room", { source: SOURCE });
    const fallback: RoomInvitation | null = outcome.invitation ? { inviteeName: friend.name, ...outcome.invitation } : null;
    listRoomInvitations(request, roomId).then(setInvitations, () => fallback && setInvitations((old) => [...old, fallback]));
  };
  const cancel = async (invitation: RoomInvitation) => {
    if (await props.act(() => cancelRoomInvitation(request, invitation.id), "chat.people.invite.canceled", "chat.people.invite.cancelFailed", "project-room"))
      setInvitations((old) => old.filter((entry) => entry.id !== invitation.id));
  };

  const pendingFor = new Set(invitations.map((entry) => entry.inviteeUserId).filter(Boolean));
  return (
    <section class="chat-people-section chat-people-chat" aria-labelledby="chat-people-chat">
      <h3 id="chat-people-chat">{t("chat.people.chat.title")}</h3>
      {chat.chatType === "GROUP" ? (
        props.friends.length === 0 ? (
          <p class="page-status">{t("widget.chat.friends.empty")}</p>
        ) : (
          <ul class="list">
            {props.friends.map((friend) => (
              <li key={friend.userId} class="chat-people-row">
                <span class="chat-people-name">{friend.name}</span>
                <button
                  type="button"
                  class="button"
                  disabled={invited.has(friend.userId)}
                  aria-label={t("chat.people.chat.inviteNamed", { name: friend.name })}
                  onClick={() => inviteToGroup(friend)}
                >
                  {t(invited.has(friend.userId) ? "chat.people.chat.invitedShort" : "chat.people.chat.invite")}
                </button>
              </li>
            ))}
          </ul>
        )
      ) : null}
      {roomId ? (
        <>
          <p class="chat-people-muted">{t("chat.people.invite.hint")}</p>
          {props.friends.length === 0 ? (
            <p class="page-status">{t("widget.chat.friends.empty")}</p>
          ) : (
            <ul class="list">
              {props.friends.map((friend) => (
                <li key={friend.userId} class="chat-people-row">
                  <span class="chat-people-name">{friend.name}</span>
                  <button
                    type="button"
                    class="button"
                    disabled={pendingFor.has(friend.userId)}
                    aria-label={t("chat.people.invite.sendNamed", { name: friend.name })}
                    onClick={() => inviteToRoom(friend)}
                  >
                    {t(pendingFor.has(friend.userId) ? "chat.people.invite.pendingShort" : "chat.people.invite.send")}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <h4>{t("chat.people.invite.pendingTitle")}</h4>
          {invitations.length === 0 ? (
            <p class="page-status">{t("chat.people.invite.none")}</p>
          ) : (
            <ul class="list">
              {invitations.map((invitation) => (
                <li key={invitation.id} class="chat-people-row">
                  <span class="chat-people-name">{invitationLabel(invitation)}</span>
                  <button
                    type="button"
                    class="button is-quiet"
                    aria-label={t("chat.people.invite.cancelNamed", { name: invitationLabel(invitation) })}
                    onClick={() => cancel(invitation)}
                  >
                    {t("chat.people.invite.cancel")}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      ) : null}
      {canLeaveChat(chat) ? (
        <button type="button" class="button chat-people-leave" onClick={leave}>
          {t(props.armed === `leave:${chat.id}` ? "chat.people.chat.leaveConfirm" : "chat.people.chat.leave")}
        </button>
      ) : null}
    </section>
  );
}
