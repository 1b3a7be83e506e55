// The bar's menu panel: the word mark and today's usage, the room switch, bubble shortcuts, the
// arrange layouts, the monitor choice and the app actions.
import { useState } from "preact/hooks";
import { PRODUCT_NAME } from "@/product";
import type { WidgetBubbleType } from "../query";
import { text } from "../surfaces/common";
import { ARRANGE_LAYOUTS, MENU_BUBBLE_LABELS, MENU_BUBBLES, type ArrangeLayout, type MonitorInfo, type UsageSummary } from "./menu-model";

export interface BarMenuProps {
  hasRoomContext: boolean;
  monitors: MonitorInfo[];
  usageSummary: UsageSummary | null;
  close: () => void;
  onArrangeBubbles: (layout: ArrangeLayout) => void;
  onMoveToMonitor: (monitorId: string) => void;
  onOpenMainApp: () => void;
  onOpenSettings: () => void;
  onQuit: () => void;
  onRestoreBubble: (type: WidgetBubbleType) => void;
  onToggleRoomContext: () => void;
}

export function monitorLabel(monitor: MonitorInfo, index: number): string {
  const label = text("widget.menu.monitorItem", { index: index + 1 });
  return monitor.isPrimary ? `${label} (${text("widget.menu.monitorPrimary")})` : label;
}

export function BarMenu(props: BarMenuProps) {
  const [monitorChoice, setMonitorChoice] = useState("");
  const room = props.hasRoomContext;
  return (
    <div class="teroa-bar-menu" role="menu" data-teroa-interactive="true">
      <div class="teroa-bar-menu-head">
        <span class="teroa-bar-wordmark">{PRODUCT_NAME}</span>
        {props.usageSummary ? (
          <span class="teroa-bar-usage">
            {text("widget.menu.todayUsage", { open: props.usageSummary.open, interaction: props.usageSummary.interaction })}
          </span>
        ) : null}
      </div>
      <button type="button" role="menuitem" class="teroa-bar-context" data-scope={room ? "room" : "personal"} onClick={props.onToggleRoomContext}>
        <span class="teroa-bar-context-name">{text(room ? "widget.menu.contextRoom" : "widget.menu.contextPersonal")}</span>
        <span class="teroa-bar-context-hint">{text(room ? "widget.menu.switchToPersonal" : "widget.menu.switchToRoom")}</span>
      </button>
      <p class="teroa-bar-menu-section">{text("widget.menu.bubbles")}</p>
      <div class="teroa-bar-menu-bubbles">
        {MENU_BUBBLES.map((type) => {
          const disabled = type === "chat" && !room;
          const tag = type === "chat" ? text(room ? "widget.menu.scopeRoom" : "widget.menu.roomNeeded") : null;
          return (
            <button
              type="button"
              role="menuitem"
              key={type}
              data-bubble={type}
              disabled={disabled}
              title={disabled ? text("widget.menu.roomNeeded") : undefined}
              onClick={() => {
                props.close();
                props.onRestoreBubble(type);
              }}
            >
              <span>{text(MENU_BUBBLE_LABELS[type])}</span>
              {tag ? <span class="teroa-bar-menu-tag">{tag}</span> : null}
            </button>
          );
        })}
      </div>
      <p class="teroa-bar-menu-section">{text("widget.menu.arrange")}</p>
      <div class="teroa-bar-menu-chips">
        {ARRANGE_LAYOUTS.map(([layout, key]) => (
          <button type="button" role="menuitem" key={layout} data-layout={layout} onClick={() => props.onArrangeBubbles(layout)}>
            {text(key)}
          </button>
        ))}
      </div>
      {props.monitors.length > 1 ? (
        <label class="teroa-bar-menu-monitor">
          <span class="teroa-bar-menu-section">{text("widget.menu.moveMonitor")}</span>
          <select
            value={monitorChoice}
            onChange={(event) => {
              const id = (event.target as HTMLSelectElement).value;
              if (id) props.onMoveToMonitor(id);
              setMonitorChoice("");
              (event.target as HTMLSelectElement).value = "";
            }}
          >
            <option value="" disabled>
              {text("widget.menu.moveMonitorPlaceholder")}
            </option>
            {props.monitors.map((monitor, index) => (
              <option key={monitor.id} value={monitor.id}>
                {monitorLabel(monitor, index)}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <div class="teroa-bar-menu-actions">
        <button type="button" role="menuitem" onClick={props.onOpenMainApp}>
          {text("widget.menu.openMainApp")}
        </button>
        <button type="button" role="menuitem" onClick={props.onOpenSettings}>
          {text("widget.menu.openSettings")}
        </button>
        <button type="button" role="menuitem" class="teroa-bar-quit" onClick={props.onQuit}>
          {text("widget.menu.quit")}
        </button>
      </div>
    </div>
  );
}
