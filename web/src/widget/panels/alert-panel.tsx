// The alert panel: unread notifications with their controls, and marking all of them read.
import { useState } from "preact/hooks";
import { t } from "@/i18n/messages";
import { markAllNotificationsRead } from "./panel-actions";
import { EmptyState, Glyph, RowControls } from "./parts";
import type { PanelProps } from "./panel-props";

export function AlertPanel(props: PanelProps) {
  const { bubble, actions, deps } = props;
  const [busy, setBusy] = useState(false);
  const markAll = () => {
    if (busy) return;
    setBusy(true);
    markAllNotificationsRead(deps, () => props.emptyAlerts?.()).finally(() => setBusy(false));
  };
  return (
    <div class="teroa-panel teroa-alert-panel">
      <div class="teroa-panel-scroll">
        {bubble.rows.length === 0 ? (
          <EmptyState type="alert" bubble={bubble} />
        ) : (
          <ul class="teroa-alert-list">
            {bubble.rows.map((row) => {
              const title = t(row.label);
              return (
                <li key={row.id} class="teroa-alert-row" data-row-id={row.id}>
                  <button type="button" class="teroa-todo-check" aria-label={t("widget.item.confirm")} title={t("widget.item.confirm")} onClick={() => actions.setState("alert", row, "CONFIRMED")} />
                  <span class="teroa-alert-main">
                    <span class="teroa-row-title">{title}</span>
                    {row.detail ? <span class="teroa-row-detail">{row.detail}</span> : null}
                  </span>
                  <a
                    class="teroa-icon-button"
                    href={row.handoffUrl ?? "#"}
                    aria-label={t("widget.alert.openItem", { title })}
                    title={t("widget.alert.openItem", { title })}
                    onClick={(event) => {
                      event.preventDefault();
                      actions.open("alert", row);
                    }}
                  >
                    <Glyph name="open" />
                  </a>
                  <RowControls type="alert" row={row} actions={actions} controls={["pin", "hide"]} />
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <button type="button" class="teroa-bubble-wide" disabled={bubble.rows.length === 0 || busy} onClick={markAll}>
        {t("widget.alert.markAllRead")}
      </button>
    </div>
  );
}
