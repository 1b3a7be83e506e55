// Texts of a resource's detail: its summary, the assistant's document about it, the related resources, and the
// analysis made on this computer for a managed-folder file.
import type { CatalogueRow } from "../catalogue-row";

export const resourcesDetailTexts: Record<string, CatalogueRow> = {
  "resources.summary.title": ["요약", "Summary", "要約"],
  "resources.summary.empty": [
    "아직 이 자료의 요약이 없습니다. 자료를 분석하면 여기에 요약이 나옵니다.",
    "No summary of this resource yet. Analyze the resource and its summary will appear here.",
    "この資料の要約はまだありません。資料を分析するとここに要約が表示されます。",
  ],
  "resources.summary.loadFailed": ["요약을 불러오지 못했습니다.", "The summary couldn't be loaded.", "要約を読み込めませんでした。"],
  "resources.aiDocument.title": ["AI 문서", "AI document", "AIドキュメント"],
  "resources.aiDocument.empty": [
    "아직 이 자료로 만든 AI 문서가 없습니다. 자료를 분석하면 여기에 정리됩니다.",
    "No AI document for this resource yet. Analyze the resource and it will appear here.",
    "この資料のAIドキュメントはまだありません。資料を分析するとここにまとめられます。",
  ],
  "resources.aiDocument.loadFailed": ["AI 문서를 불러오지 못했습니다.", "The AI document couldn't be loaded.", "AIドキュメントを読み込めませんでした。"],
  "resources.related.title": ["관련 자료", "Related resources", "関連資料"],
  "resources.related.empty": ["관련된 자료를 아직 찾지 못했습니다.", "No related resources found yet.", "関連する資料はまだ見つかっていません。"],
  "resources.related.loadFailed": ["관련 자료를 불러오지 못했습니다.", "The related resources couldn't be loaded.", "関連資料を読み込めませんでした。"],
  "resources.related.open": ["관련 자료 {name} 열기", "Open related resource {name}", "関連資料 {name} を開く"],
  "resources.related.score": ["관련도 {percent}%", "{percent}% related", "関連度 {percent}%"],
  "resources.notice.analyzedOnDevice": [
    "{name}의 중요 문장을 이 컴퓨터에서 뽑아 분석을 요청했습니다.",
    "Picked the key sentences of {name} on this computer and asked for the analysis.",
    "{name} の重要な文をこのコンピューターで抽出し、分析を依頼しました。",
  ],
};
