// The bell's panel: pending invitations, then the inbox with its read, archive and detail actions.
import { useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import type { FrameInvitation } from "./frame-services";
import type { FrameNotification } from "./notification-inbox";

export interface NotificationPanelProps {
  items: FrameNotification[];
  invitations: FrameInvitation[];
  accepting: string | null;
  onMarkRead(id: string): void;
  onMarkAllRead(): void;
  onArchive(id: string): void;
  onArchiveAll(): void;
  onOpen(item: FrameNotification): void;
  onAccept(invitation: FrameInvitation): void;
}

function formatTime(value: string | null | undefined, locale: string): string | null {
  if (!value) return null;
  const time = new Date(value);
  if (Number.isNaN(time.getTime())) return value;
  return new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(time);
}

function Detail({ item }: { item: FrameNotification }) {
  const { t, locale } = useI18n();
  const rows: [string, string | null | undefined][] = [
    ["layout.notifications.field.title", item.title],
    ["layout.notifications.field.body", item.body],
    ["layout.notifications.field.sourceType", item.sourceType],
    ["layout.notifications.field.sourceId", item.sourceId],
    ["layout.notifications.field.createdAt", formatTime(item.createdAt, locale)],
    ["layout.notifications.field.readAt", formatTime(item.readAt, locale) ?? t("layout.notifications.unread")],
  ];
  return (
    <dl class="notification-detail">
      {rows.map(([key, value]) => (
        <div key={key}>
          <dt>{t(key)}</dt>
          <dd>{value || "-"}</dd>
        </div>
      ))}
    </dl>
  );
}

export function NotificationPanel(props: NotificationPanelProps) {
  const { t } = useI18n();
  const [unfolded, setUnfolded] = useState<string | null>(null);
  const { items, invitations } = props;
  return (
    <section class="menu-panel notification-panel" aria-label={t("layout.notifications.title")}>
      <header class="menu-panel-head">
        <h2>{t("layout.notifications.title")}</h2>
        <div class="menu-panel-actions">
          <button type="button" class="button is-quiet" onClick={props.onMarkAllRead} disabled={items.length === 0}>
            {t("layout.notifications.markAllRead")}
          </button>
          <button type="button" class="button is-quiet" onClick={props.onArchiveAll} disabled={items.length === 0}>
            {t("layout.notifications.archiveAll")}
          </button>
        </div>
      </header>
      {invitations.length > 0 && (
        <section aria-label={t("layout.invitations.title")}>
          <h3 class="menu-panel-section">{t("layout.invitations.title")}</h3>
          <ul class="list">
            {invitations.map((invitation) => (
              <li key={invitation.id} class="notification-row">
                <span class="notification-text">
                  {t("layout.invitations.item", { inviter: invitation.inviterName ?? "-", room: invitation.roomName ?? "-" })}
                </span>
                <button
                  type="button"
                  class="button is-primary"
                  disabled={props.accepting !== null}
                  onClick={() => props.onAccept(invitation)}
                >
                  {t("layout.invitations.accept")}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {items.length === 0 ? (
        <p class="menu-panel-empty">{t("layout.notifications.empty")}</p>
      ) : (
        <ul class="list">
          {items.map((item) => {
            const open = unfolded === item.id;
            return (
              <li key={item.id} class={item.status === "UNREAD" ? "notification-row is-unread" : "notification-row"}>
                <div class="notification-main">
                  {item.sourceType ? (
                    <button type="button" class="notification-title" onClick={() => props.onOpen(item)}>
                      {item.title || "-"}
                    </button>
                  ) : (
                    <span class="notification-title">{item.title || "-"}</span>
                  )}
                  {item.body && <span class="notification-text">{item.body}</span>}
                </div>
                <div class="notification-actions">
                  <button
                    type="button"
                    class="button is-quiet"
                    aria-expanded={open}
                    onClick={() => setUnfolded(open ? null : item.id)}
                  >
                    {t(open ? "layout.notifications.hideDetail" : "layout.notifications.showDetail")}
                  </button>
                  {item.status === "UNREAD" && (
                    <button type="button" class="button is-quiet" onClick={() => props.onMarkRead(item.id)}>
                      {t("layout.notifications.markRead")}
                    </button>
                  )}
                  <button type="button" class="button is-quiet" onClick={() => props.onArchive(item.id)}>
                    {t("layout.notifications.archive")}
                  </button>
                </div>
                {open && <Detail item={item} />}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
