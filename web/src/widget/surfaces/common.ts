// What every widget surface gets from the page frame: the row actions and the texts.
import { t } from "@/i18n/messages";
import type { WidgetBubbleRow, WidgetItemState } from "../data/types";
import type { WidgetBubbleType } from "../query";

export interface RowActions {
  open: (type: WidgetBubbleType, row: WidgetBubbleRow) => void;
  setState: (type: WidgetBubbleType, row: WidgetBubbleRow, state: WidgetItemState) => void;
  download: (row: WidgetBubbleRow) => void;
}

export const text = (key: string | undefined, values?: Record<string, string | number>) => (key ? t(key, values) : "");
