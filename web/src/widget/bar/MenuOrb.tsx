// The menu window's orb: opens the agent bubble and counts the agent's unread replies in the room.
// A press that moves 4 pixels becomes a window drag, and the click that ends it is ignored.
import { handleWidgetDragMouseDownDeferred, isWidgetClickSuppressed } from "../deferred-drag";
import { text } from "../surfaces/common";
import { orbBadge } from "./orb";
import "./bar.css";

export function DesktopWidgetMenuOrb(props: { agentReplyCount: number; onOpenAgent: () => void }) {
  const badge = orbBadge(props.agentReplyCount);
  const label = badge ? text("widget.agent.orbUnreadAria", { count: props.agentReplyCount }) : text("widget.agent.orbOpenAria");
  return (
    <button
      type="button"
      class="teroa-menu-orb"
      data-teroa-interactive="true"
      aria-label={label}
      title={label}
      onMouseDown={(event) => handleWidgetDragMouseDownDeferred(event)}
      onClick={() => {
        if (isWidgetClickSuppressed()) return;
        props.onOpenAgent();
      }}
    >
      <img src="/brand/icon-app.svg" alt="" draggable={false} />
      {badge ? <span class="teroa-menu-orb-badge">{badge}</span> : null}
    </button>
  );
}
