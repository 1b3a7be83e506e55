// The resource panel, and the resource rows the agent panel shows too.
import { t } from "@/i18n/messages";
import type { WidgetBubbleRow } from "../data/types";
import type { WidgetBubbleType } from "../query";
import type { RowActions } from "../surfaces/common";
import { EmptyState, Glyph, RowControls, RowTitle } from "./parts";
import type { PanelProps } from "./panel-props";

export function ResourceRows(props: { type: WidgetBubbleType; rows: WidgetBubbleRow[]; actions: RowActions }) {
  return (
    <ul class="teroa-resource-list">
      {props.rows.map((row) => (
        <li key={row.id} class="teroa-resource-row" data-row-id={row.id}>
          <span class="teroa-resource-file">
            <Glyph name="file" size={16} />
          </span>
          <span class="teroa-resource-main">
            <RowTitle type={props.type} row={row} actions={props.actions} class="teroa-row-title" />
            {row.status ? <span class="teroa-row-status">{t(row.status)}</span> : null}
          </span>
          <span class="teroa-bubble-row-controls">
            <button type="button" class="teroa-icon-button" aria-label={t("resources.common.download")} title={t("resources.common.download")} onClick={() => props.actions.download(row)}>
              <Glyph name="download" />
            </button>
          </span>
          <RowControls type={props.type} row={row} actions={props.actions} controls={["confirm", "pin", "hide"]} />
        </li>
      ))}
    </ul>
  );
}

export function ResourcePanel(props: PanelProps) {
  const { bubble, actions } = props;
  const route = bubble.rows[0]?.handoffUrl || "/app/resources";
  return (
    <div class="teroa-panel teroa-resource-panel">
      <div class="teroa-panel-scroll">
        {bubble.rows.length === 0 ? <EmptyState type="resource" bubble={bubble} /> : <ResourceRows type="resource" rows={bubble.rows} actions={actions} />}
      </div>
      <button
        type="button"
        class="teroa-bubble-wide"
        onClick={() => actions.open("resource", { id: bubble.rows[0]?.id ?? "resources", kind: "resource", label: bubble.actionLabel, handoffUrl: route })}
      >
        {t(bubble.actionLabel)}
      </button>
    </div>
  );
}
