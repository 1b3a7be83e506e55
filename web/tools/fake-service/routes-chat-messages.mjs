// The fake service's agent replies in a chat carry what the chat page shows beside their text: the
// sources they cite and, for a suggesting command, suggestions to review. The chat routes
// (routes-chat.mjs) build their replies with these; the file upload and the review of a suggestion
// are answered by the shared routes.
export function sampleCitations() {
  return [
    { index: 1, title: "용역 계약서 초안.pdf", page: 3, quote: "잔금은 최종 납품 후 30일 이내에 지급한다.", kind: "SEMANTIC", similarity: 0.8734 },
    { index: 2, title: "meeting-notes.md", lineStart: 12, lineEnd: 14, quote: "Delivery date still open; confirm with the client by Friday.", kind: "KEYWORD" },
  ];
}

let suggestionCount = 0;

export function agentReplyExtras(mode) {
  if (mode !== "SUGGEST") return { citations: sampleCitations(), suggestions: [] };
  const suggestion = (suggestionType, title, description) => ({
    id: `chat-suggestion-${++suggestionCount}`,
    suggestionType,
    status: "DRAFT",
    payload: { title, description },
    createdAt: new Date().toISOString(),
  });
  return {
    citations: sampleCitations(),
    suggestions: [
      suggestion("TASK", "납기일 확정 요청 보내기", "클라이언트에게 최종 납품일을 금요일까지 확인받습니다."),
      suggestion("QUESTION", "Who signs the contract?", "The draft names no signatory on the client's side."),
    ],
  };
}
