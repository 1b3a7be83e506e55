// The fake service's answers for the home dashboard, the AI inbox and the calendar: a day of work,
// app activity, a year's heatmap, suggestions to review, a daily summary and a generated document.
export function pagesARoutes(data) {
  const sample = pagesASample(data);
  // Today's activity is one list: the settings routes post to it and delete from it.
  data.todayActivities = sample.activity;
  const byStatus = (list) => ({ query }) => {
    const status = query.get("status");
    return status ? list.filter((item) => item.status === status) : list;
  };
  const job = (jobType) => () => ({ jobId: `job-${jobType.toLowerCase()}-${Date.now()}`, jobType, status: "QUEUED" });
  return [
    ["GET", "/api/dashboard/work", () => ({
      todayTasks: data.tasks.filter((task) => task.status !== "DONE"),
      upcomingDeadlines: data.tasks.filter((task) => task.dueAt),
      todaySchedules: data.schedules,
      unreadNotificationCount: data.notifications.filter((item) => item.status === "UNREAD").length,
      runningTimer: data.runningTimer?.() ?? null,
    })],
    ["GET", "/api/activity/today", () => data.todayActivities],
    ["GET", "/api/dashboard/activity-heatmap", ({ query }) => sample.heatmap(Number(query.get("days")) || 365)],
    ["GET", "/api/agent/suggestions", byStatus(sample.suggestions.filter((item) => !item.roomId))],
    // The work page asks for one type at a time.
    ["GET", "/api/project-rooms/:roomId/agent/suggestions", ({ params, query }) => {
      const type = query.get("suggestionType");
      return byStatus(sample.suggestions.filter((item) => item.roomId === params.roomId && (!type || item.suggestionType === type)))({ query });
    }],
    ["PATCH", "/api/agent/suggestions/:suggestionId", ({ params, body }) => {
      const found = sample.suggestions.find((item) => item.id === params.suggestionId);
      const status = { APPROVE: "APPROVED", HOLD: "HELD", REJECT: "REJECTED" }[body?.action];
      if (found && status) Object.assign(found, { status, reviewedAt: new Date().toISOString() });
      return found ?? null;
    }],
    ["GET", "/api/project-rooms/:roomId/agent/confirmed-requirements", ({ params }) => sample.confirmedRequirements.filter((item) => item.roomId === params.roomId)],
    ["GET", "/api/daily-summaries", () => sample.dailySummaries],
    ["PATCH", "/api/daily-summaries/:summaryId", ({ params }) => {
      const found = sample.dailySummaries.find((item) => item.id === params.summaryId);
      if (found) found.status = "APPROVED";
      return found ?? null;
    }],
    ["GET", "/api/generated-documents", () => sample.documents],
    ["GET", "/api/project-rooms/:roomId/generated-documents", ({ params }) => sample.documents.filter((item) => item.roomId === params.roomId)],
    ["GET", "/api/generated-documents/:documentId", ({ params }) =>
      sample.documents.find((item) => item.id === params.documentId) ?? { status: 404, error: { code: "DOCUMENT_404", message: "No such document" } }],
    ["POST", "/api/ai/summarize-day", job("DAILY_SUMMARY")],
    ["POST", "/api/ai/generate-requirements", job("GENERATE_REQUIREMENTS")],
  ];
}

function pagesASample(data) {
  const today = new Date();
  const at = (hours, minutes) => new Date(today.getFullYear(), today.getMonth(), today.getDate(), hours, minutes).toISOString();
  const ago = (ms) => new Date(Date.now() - ms).toISOString();
  return {
    activity: [
      { id: "activity-1", appName: "Code", startedAt: at(9, 0), endedAt: at(10, 30), durationSeconds: 5400, roomId: data.room.id },
      { id: "activity-2", appName: "Code", startedAt: at(10, 15), endedAt: at(11, 0), durationSeconds: 2700, roomId: data.room.id },
      { id: "activity-3", appName: "Browser", startedAt: at(11, 0), endedAt: at(11, 20), durationSeconds: 1200, roomId: null },
      { id: "activity-4", appName: "", durationSeconds: 300, roomId: null },
    ],
    heatmap(days) {
      return Array.from({ length: days }, (_, index) => {
        const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (days - 1 - index));
        const pad = (value) => String(value).padStart(2, "0");
        return { date: `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`, count: (index * 7) % 5 };
      });
    },
    suggestions: [
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e01", suggestionType: "TASK", status: "DRAFT", roomId: null, payload: { title: "Send the weekly report to the client" }, createdAt: ago(5 * 60_000) },
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e02", suggestionType: "SCHEDULE", status: "DRAFT", roomId: null, payload: { title: "Book a review meeting on Friday" }, createdAt: ago(3 * 3_600_000) },
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e03", suggestionType: "TASK", status: "DRAFT", roomId: null, payload: {}, createdAt: ago(60_000) },
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e04", suggestionType: "REQUIREMENT", status: "HELD", roomId: null, payload: { title: "Exports must keep the original file names" }, createdAt: ago(2 * 86_400_000) },
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e05", suggestionType: "REQUIREMENT", status: "DRAFT", roomId: data.room.id, payload: { title: "The dashboard shows the contract amount" }, createdAt: ago(20 * 60_000) },
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e06", suggestionType: "WBS", status: "DRAFT", roomId: data.room.id, payload: { title: "시공 도면 검토 단계 추가" }, createdAt: ago(40 * 60_000) },
      { id: "9c2e4a6b-1d3f-4a5c-8e7b-0f2d4c6a8e07", suggestionType: "TASK", status: "DRAFT", roomId: data.room.id, payload: { title: "見積書の再確認をクライアントに依頼する" }, createdAt: ago(50 * 60_000) },
    ],
    confirmedRequirements: [
      { id: "requirement-1", roomId: data.room.id, title: "Weekly reports go out on Fridays", updatedAt: ago(4 * 86_400_000) },
    ],
    dailySummaries: [
      { id: "daily-1", summaryDate: ago(86_400_000).slice(0, 10), status: "DRAFT", title: "Yesterday", summary: "Two tasks closed, one contract reviewed.", createdAt: ago(20 * 3_600_000) },
    ],
    documents: [
      { id: "document-1", roomId: data.room.id, title: "Kick-off meeting notes", documentType: "MEETING_NOTES", content: "# Kick-off\n\n- Scope agreed\n- Next review on Friday", createdAt: ago(9 * 86_400_000) },
    ],
  };
}
