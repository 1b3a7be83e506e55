// Texts of the chat page's call buttons beyond starting one: joining an open call and ending it.
import type { CatalogueRow } from "../catalogue-row";

export const chatPageVoiceTexts: Record<string, CatalogueRow> = {
  "chat.page.joinVoice": ["통화 참여", "Join call", "通話に参加"],
  "chat.page.endVoice": ["통화 종료", "End call", "通話を終了"],
};
