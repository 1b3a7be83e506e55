// The room's settings: its name and client, the payment record, invitations by public handle or
// from the friends, the members and their roles, and closing or reopening the room. Every result
// shows a short message; pressing remove or close once only arms it.
import { useCallback, useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { notifyDataChanged } from "@/shell/bridge/page-events";
import { FRIEND_ONLY_CODE, blankAsNull, errorCodeOf, parseContractAmount, settingsErrorText } from "./room-settings";
import type { Person, RoomInvitation, RoomMember, WorkRoom, WorkServices, WorkUser } from "./work-services";

const PAYMENT_STATUSES = [
  ["NOT_RECORDED", "room.settings.paymentNotRecorded"],
  ["PENDING", "room.settings.paymentPending"],
  ["PAID", "room.settings.paymentPaid"],
  ["OVERDUE", "room.settings.paymentOverdue"],
] as const;
const ROLES = [
  ["PROJECT_LEADER", "room.settings.roleLeader"],
  ["MEMBER", "room.settings.roleMember"],
] as const;

interface Message {
  tone: "ok" | "error";
  text: string;
}

const dateOnly = (value: string | null | undefined) => (value ? value.slice(0, 10) : "");

export function RoomSettingsPanel({
  room,
  members,
  user,
  services,
  onRoom,
  onMembers,
}: {
  room: WorkRoom;
  members: RoomMember[];
  user: WorkUser | null;
  services: WorkServices;
  onRoom(room: Partial<WorkRoom>): void;
  onMembers(members: RoomMember[]): void;
}) {
  const { t } = useI18n();
  const [message, setMessage] = useState<Message | null>(null);
  const [name, setName] = useState(room.name ?? "");
  const [clientName, setClientName] = useState(room.clientName ?? "");
  const [amount, setAmount] = useState(room.contractAmount == null ? "" : String(room.contractAmount));
  const [paymentStatus, setPaymentStatus] = useState(room.paymentStatus ?? "NOT_RECORDED");
  const [dueDate, setDueDate] = useState(dateOnly(room.paymentDueDate));
  const [paidAt, setPaidAt] = useState(dateOnly(room.paidAt));
  const [handle, setHandle] = useState("");
  const [friends, setFriends] = useState<Person[]>([]);
  const [invitations, setInvitations] = useState<RoomInvitation[]>([]);
  const [armedMember, setArmedMember] = useState<string | null>(null);
  const [armedClose, setArmedClose] = useState(false);

  const ok = (key: string) => setMessage({ tone: "ok", text: t(key) });
  const failed = (error: unknown) => setMessage({ tone: "error", text: settingsErrorText(error, t("room.settings.genericError")) });

  const loadInvitations = useCallback(() => {
    services.listInvitations(room.id).then(
      (list) => setInvitations(list.filter((entry) => !entry.status || entry.status === "PENDING")),
      () => {},
    );
  }, [services, room.id]);
  useEffect(() => {
    loadInvitations();
    services.listFriends().then(setFriends, () => {});
  }, [loadInvitations, services]);

  const saveInfo = async (event: Event) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (!trimmed) {
      setMessage({ tone: "error", text: t("room.settings.nameRequired") });
      return;
    }
    const body = { clientName: blankAsNull(clientName), name: trimmed };
    try {
      await services.updateRoom(room.id, body);
      onRoom(body);
      notifyDataChanged("project-room", { source: "room-work-page" });
      ok("room.settings.saved");
    } catch (error) {
      failed(error);
    }
  };

  const savePayment = async (event: Event) => {
    event.preventDefault();
    const parsed = parseContractAmount(amount);
    if (!parsed.ok) {
      setMessage({ tone: "error", text: t("room.settings.amountInvalid") });
      return;
    }
    const body = { contractAmount: parsed.value, paidAt: paidAt || null, paymentDueDate: dueDate || null, paymentStatus };
    try {
      await services.updatePayment(room.id, body);
      onRoom(body);
      ok("room.settings.saved");
    } catch (error) {
      failed(error);
    }
  };

  const invite = async (person: Person | null) => {
    if (!person) return;
    try {
      await services.invite(room.id, person.userId);
      setHandle("");
      ok("room.settings.invited");
      loadInvitations();
    } catch (error) {
      if (errorCodeOf(error) === FRIEND_ONLY_CODE) setMessage({ tone: "error", text: t("room.settings.inviteFriendOnly") });
      else failed(error);
    }
  };

  const inviteByHandle = async (event: Event) => {
    event.preventDefault();
    const text = handle.trim();
    if (!text) {
      setMessage({ tone: "error", text: t("room.settings.inviteIdRequired") });
      return;
    }
    let person: Person | null;
    try {
      person = await services.searchByTeroaId(text);
    } catch (error) {
      failed(error);
      return;
    }
    if (!person) {
      setMessage({ tone: "error", text: t("room.settings.inviteNotFound") });
      return;
    }
    await invite(person);
  };

  const cancelInvitation = async (invitation: RoomInvitation) => {
    try {
      await services.cancelInvitation(invitation.id);
      setInvitations((current) => current.filter((entry) => entry.id !== invitation.id));
      ok("room.settings.inviteCancelled");
    } catch (error) {
      failed(error);
    }
  };

  const changeRole = async (member: RoomMember, role: string) => {
    try {
      await services.updateMemberRole(room.id, member.userId, role);
      onMembers(members.map((entry) => (entry.userId === member.userId ? { ...entry, role } : entry)));
      ok("room.settings.roleChanged");
    } catch (error) {
      failed(error);
    }
  };

  const removeMember = async (member: RoomMember) => {
    if (armedMember !== member.userId) {
      setArmedMember(member.userId);
      return;
    }
    setArmedMember(null);
    try {
      await services.removeMember(room.id, member.userId);
      onMembers(members.filter((entry) => entry.userId !== member.userId));
      ok("room.settings.memberRemoved");
    } catch (error) {
      failed(error);
    }
  };

  const closeRoom = async () => {
    if (!armedClose) {
      setArmedClose(true);
      return;
    }
    setArmedClose(false);
    try {
      await services.closeRoom(room.id);
      notifyDataChanged("project-room", { source: "room-work-page" });
      services.navigate("/app/project-rooms");
    } catch (error) {
      failed(error);
    }
  };

  const reopen = async () => {
    try {
      await services.updateRoom(room.id, { status: "ACTIVE" });
      onRoom({ status: "ACTIVE" });
      notifyDataChanged("project-room", { source: "room-work-page" });
      ok("room.settings.reopened");
    } catch (error) {
      failed(error);
    }
  };

  const invitable = friends.filter((friend) => !members.some((member) => member.userId === friend.userId));

  return (
    <div class="room-settings">
      <p class={message?.tone === "error" ? "notice is-warning" : "notice"} role="status" hidden={!message}>
        {message?.text ?? ""}
      </p>
      <form class="room-settings-section" onSubmit={saveInfo} aria-labelledby="room-settings-info">
        <h2 id="room-settings-info" class="work-section-title">
          {t("room.settings.infoTitle")}
        </h2>
        <label class="field">
          <span>{t("room.settings.name")}</span>
          <input class="input" value={name} onInput={(event) => setName(event.currentTarget.value)} />
        </label>
        <label class="field">
          <span>{t("room.settings.clientName")}</span>
          <input class="input" value={clientName} onInput={(event) => setClientName(event.currentTarget.value)} />
        </label>
        <button type="submit" class="button is-primary">
          {t("room.settings.save")}
        </button>
      </form>

      <form class="room-settings-section" onSubmit={savePayment} aria-labelledby="room-settings-payment">
        <h2 id="room-settings-payment" class="work-section-title">
          {t("room.settings.paymentTitle")}
        </h2>
        <label class="field">
          <span>{t("room.settings.amount")}</span>
          <input class="input" inputMode="numeric" value={amount} onInput={(event) => setAmount(event.currentTarget.value)} />
        </label>
        <label class="field">
          <span>{t("room.settings.paymentStatus")}</span>
          <select class="input" value={paymentStatus} onChange={(event) => setPaymentStatus(event.currentTarget.value)}>
            {PAYMENT_STATUSES.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
          </select>
        </label>
        <label class="field">
          <span>{t("room.settings.dueDate")}</span>
          <input class="input" type="date" value={dueDate} onInput={(event) => setDueDate(event.currentTarget.value)} />
        </label>
        <label class="field">
          <span>{t("room.settings.paidAt")}</span>
          <input class="input" type="date" value={paidAt} onInput={(event) => setPaidAt(event.currentTarget.value)} />
        </label>
        <button type="submit" class="button is-primary">
          {t("room.settings.save")}
        </button>
      </form>

      <section class="room-settings-section" aria-labelledby="room-settings-invite">
        <h2 id="room-settings-invite" class="work-section-title">
          {t("room.settings.inviteTitle")}
        </h2>
        <form class="room-settings-row" onSubmit={inviteByHandle}>
          <label class="field is-wide">
            <span>{t("room.settings.inviteId")}</span>
            <input class="input" value={handle} placeholder="@teroa_id" onInput={(event) => setHandle(event.currentTarget.value)} />
          </label>
          <button type="submit" class="button">
            {t("room.settings.invite")}
          </button>
        </form>
        {invitable.length > 0 && (
          <ul class="list room-settings-people" aria-label={t("room.settings.friends")}>
            {invitable.map((friend) => (
              <li key={friend.userId}>
                <span>{friend.name || friend.teroaId}</span>
                <button type="button" class="button" aria-label={t("room.settings.inviteNamed", { name: friend.name || friend.teroaId || "" })} onClick={() => void invite(friend)}>
                  {t("room.settings.invite")}
                </button>
              </li>
            ))}
          </ul>
        )}
        {invitations.length > 0 && (
          <ul class="list room-settings-people" aria-label={t("room.settings.pending")}>
            {invitations.map((invitation) => {
              const who = invitation.inviteeName || invitation.inviteeTeroaId || invitation.inviteeUserId || invitation.id;
              return (
                <li key={invitation.id}>
                  <span>{who}</span>
                  <button type="button" class="button" aria-label={t("room.settings.cancelInviteNamed", { name: who })} onClick={() => void cancelInvitation(invitation)}>
                    {t("room.settings.cancelInvite")}
                  </button>
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <section class="room-settings-section" aria-labelledby="room-settings-members">
        <h2 id="room-settings-members" class="work-section-title">
          {t("room.settings.membersTitle")}
        </h2>
        <ul class="list room-settings-people">
          {members.map((member) => {
            const who = member.name || member.teroaId || member.userId;
            const self = user?.id === member.userId;
            return (
              <li key={member.userId}>
                <span>
                  {who}
                  {self ? ` (${t("room.settings.you")})` : ""}
                </span>
                <select class="input" value={member.role} aria-label={t("room.settings.roleOf", { name: who })} onChange={(event) => void changeRole(member, event.currentTarget.value)}>
                  {ROLES.map(([value, key]) => (
                    <option key={value} value={value}>
                      {t(key)}
                    </option>
                  ))}
                </select>
                {!self && (
                  <button
                    type="button"
                    class={armedMember === member.userId ? "button is-danger" : "button"}
                    aria-label={t(armedMember === member.userId ? "room.settings.removeConfirmNamed" : "room.settings.removeNamed", { name: who })}
                    onClick={() => void removeMember(member)}
                  >
                    {t(armedMember === member.userId ? "room.settings.removeConfirm" : "room.settings.remove")}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      </section>

      <section class="room-settings-section" aria-labelledby="room-settings-close">
        <h2 id="room-settings-close" class="work-section-title">
          {t("room.settings.closeTitle")}
        </h2>
        {room.status === "CLOSED" ? (
          <button type="button" class="button" onClick={() => void reopen()}>
            {t("room.settings.reopen")}
          </button>
        ) : (
          <button type="button" class={armedClose ? "button is-danger" : "button"} onClick={() => void closeRoom()}>
            {t(armedClose ? "room.settings.closeConfirm" : "room.settings.close")}
          </button>
        )}
      </section>
    </div>
  );
}
