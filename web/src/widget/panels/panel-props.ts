// What every panel gets from the bubble frame.
import type { WidgetBubbleData } from "../data/types";
import type { WidgetBubbleType } from "../query";
import type { RowActions } from "../surfaces/common";
import type { AgentCommandDeps } from "./agent-command";
import type { PanelDeps } from "./panel-actions";

export interface PanelProps {
  type: WidgetBubbleType;
  bubble: WidgetBubbleData;
  actions: RowActions;
  deps: PanelDeps;
  roomId: string | null;
  // The agent's command sending, for the agent panel.
  agent?: AgentCommandDeps;
  // Alert panel: empties the bubble and the bell at once.
  emptyAlerts?: () => void;
}
