// Texts of the chat page's messages: answering a message, sending a file, an agent reply's sources
// and the suggestions reviewed in the chat.
import type { CatalogueRow } from "../catalogue-row";

export const chatPageMessagesTexts: Record<string, CatalogueRow> = {
  // a message
  "chat.message.reply": ["답장", "Reply", "返信"],
  "chat.message.replyNamed": ["{name}님의 메시지에 답장", "Reply to {name}", "{name}さんのメッセージに返信"],
  "chat.message.inReplyTo": ["{name}님의 메시지에 대한 답장", "In reply to {name}", "{name}さんのメッセージへの返信"],
  "chat.message.someone": ["알 수 없는 사용자", "Someone", "不明なユーザー"],
  "chat.message.attachment": ["첨부 파일:", "Attached file:", "添付ファイル:"],

  // the composer
  "chat.composer.attach": ["파일 첨부", "Attach file", "ファイルを添付"],
  "chat.composer.removeFile": ["첨부 빼기", "Remove", "添付を外す"],
  "chat.composer.removeFileNamed": ["첨부 빼기: {name}", "Remove attachment: {name}", "添付を外す: {name}"],
  "chat.composer.replyingTo": ["{name}님에게 답장하는 중", "Replying to {name}", "{name}さんに返信中"],
  "chat.composer.cancelReply": ["답장 취소", "Cancel reply", "返信をやめる"],

  // an agent reply's sources
  "chat.citations.title": ["참고한 자료", "Sources", "参照した資料"],
  "chat.citations.untitled": ["제목 없는 자료", "Untitled source", "無題の資料"],
  "chat.citations.page": ["{page}쪽", "p. {page}", "{page}ページ"],
  "chat.citations.line": ["{line}행", "line {line}", "{line}行目"],
  "chat.citations.similarity": ["유사도 {score}", "similarity {score}", "類似度 {score}"],

  // suggestions of a suggesting command
  "chat.suggestions.title": ["에이전트 제안 검토", "Review the agent's suggestions", "エージェントの提案を確認"],
  "chat.suggestions.untitled": ["제목 없는 제안", "Untitled suggestion", "無題の提案"],
  "chat.suggestions.statusDraft": ["검토 대기", "Waiting for review", "確認待ち"],
  "chat.suggestions.statusHeld": ["보류됨", "On hold", "保留中"],
  "chat.suggestions.statusApproved": ["승인됨", "Approved", "承認済み"],
  "chat.suggestions.statusRejected": ["거절됨", "Rejected", "却下済み"],
  "chat.suggestions.reviewFailed": ["제안을 처리하지 못했습니다. 잠시 후 다시 시도해 주세요.", "Couldn't update the suggestion. Try again in a moment.", "提案を更新できませんでした。しばらくしてからもう一度お試しください。"],
};
