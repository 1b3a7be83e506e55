// The fake service's answers for a resource's detail: the sample plan's summary, the assistant's
// document about it and the resources it found related, which open with their own (empty) detail.
// Long Korean and Japanese names show how the detail holds them.
export function resourcesDetailRoutes(data) {
  const related = [
    { id: "resource-related-1", title: "프로젝트 일정표_2분기_최종 검토본(고객사 피드백 반영).xlsx", name: "schedule.xlsx", status: "READY", size: 52311 },
    { id: "resource-related-2", title: "キックオフ会議メモ_クライアント同席_要件の確認事項.md", name: "kickoff.md", status: "ANALYZED", size: 2210 },
  ];
  const documents = {
    "resource-1": {
      id: "ai-document-1",
      title: "계획서 요약 · Plan summary",
      documentType: "RESOURCE_SUMMARY",
      content: "5월 말까지 1차 시안을 전달하고, 6월 둘째 주에 고객사 검토 회의를 엽니다. The first draft is due at the end of May.",
      sections: [
        { heading: "핵심 일정 · Key dates", body: "5/31 1차 시안 전달\n6/12 고객사 검토 회의 (クライアントレビュー)" },
        { heading: "확인할 점 · Open points", body: "예산 범위와 추가 촬영 여부를 고객사에 다시 확인해야 합니다." },
      ],
      updatedAt: new Date().toISOString(),
    },
  };
  const summaries = {
    "resource-1": { summary: "2분기 캠페인 계획서: 5월 말 1차 시안, 6월 고객사 검토. The plan for the Q2 campaign." },
  };
  const relatedOf = {
    "resource-1": [
      { resourceId: "resource-related-1", title: related[0].title, reason: "같은 일정과 마감일을 다룹니다 · Same dates and deadlines", score: 0.86 },
      { resourceId: "resource-related-2", title: related[1].title, reason: "要件の確認事項が重なります", score: 0.71 },
    ],
  };
  return [
    ["GET", "/api/resources/:resourceId", ({ params }) =>
      data.resources.find((item) => item.id === params.resourceId) ?? related.find((item) => item.id === params.resourceId) ?? data.resources[0]],
    ["GET", "/api/resources/:resourceId/summary", ({ params }) => summaries[params.resourceId] ?? { summary: "" }],
    ["GET", "/api/resources/:resourceId/ai-document", ({ params }) => documents[params.resourceId] ?? null],
    ["GET", "/api/resources/:resourceId/related", ({ params }) => relatedOf[params.resourceId] ?? []],
  ];
}
