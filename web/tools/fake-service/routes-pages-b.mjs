// The fake service's answers for the resource boards and a project room's work page: a board with
// tasks and a work breakdown, members, candidates, room resources, the assistant's search and
// download addresses. Long Korean and Japanese names show how the pages hold them.
export function pagesBRoutes(data) {
  const { page } = data;
  const now = new Date();
  const day = (offset) => new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset).toISOString();
  const board = {
    wbsItems: [
      { id: "wbs-g1", parentId: null, title: "현장 조사 및 요구사항 정리 (고객 인터뷰 포함)", status: "IN_PROGRESS", orderNo: 1, createdAt: day(-3) },
      { id: "wbs-i1", parentId: "wbs-g1", title: "현장 실측과 사진 기록", status: "DONE", orderNo: 1, createdAt: day(-3) },
      { id: "wbs-i2", parentId: "wbs-g1", title: "要件定義書の作成とクライアント確認", status: "TODO", orderNo: 2, createdAt: day(1) },
      { id: "wbs-g2", parentId: null, title: "Design", status: "TODO", orderNo: 2, createdAt: day(5) },
    ],
    tasks: [
      { id: "0a6f2d4e-3b1c-4e5a-9d7f-2c4b6a8e0f01", title: "고객사 담당자와 1차 요구사항 인터뷰 일정 잡기", status: "TODO", wbsItemId: "wbs-i2", assigneeUserId: data.user.id },
      { id: "0a6f2d4e-3b1c-4e5a-9d7f-2c4b6a8e0f02", title: "現場写真を整理して共有フォルダにアップロードする", status: "IN_PROGRESS", wbsItemId: "wbs-i1", assigneeUserId: null },
      { id: "0a6f2d4e-3b1c-4e5a-9d7f-2c4b6a8e0f03", title: "Wait for the building permit", status: "BLOCKED", wbsItemId: null, assigneeUserId: "user-2" },
      { id: "0a6f2d4e-3b1c-4e5a-9d7f-2c4b6a8e0f04", title: "Kick-off meeting notes", status: "DONE", wbsItemId: "wbs-g1", assigneeUserId: null },
    ],
  };
  const schedules = [{ id: "2e9b4d6f-8a1c-4b3e-9f5d-7a0c2e4b6d01", title: "현장 실측과 사진 기록", wbsItemId: "wbs-i1", taskId: null, startsAt: day(-3), endsAt: day(0), allDay: true, roomId: data.room.id, syncStatus: "SYNCED" }];
  const members = [
    { userId: data.user.id, name: data.user.name, role: "PROJECT_LEADER", status: "ACTIVE", teroaId: data.user.teroaId },
    { userId: "user-2", name: "김서연 (디자인 파트 리드, 외부 협력사)", role: "MEMBER", status: "ACTIVE", teroaId: "colleague" },
  ];
  const roomResources = [
    { id: "room-resource-1", title: "2차 계약서_최종본_서명완료.pdf", status: "READY", roomId: data.room.id, contentType: "application/pdf", size: 482113 },
    { id: "room-resource-2", title: "要件定義書_ドラフト_v3.docx", status: "ANALYZED", roomId: data.room.id, size: 91233 },
  ];
  let counter = 0;
  const nextId = (prefix) => `${prefix}-${Date.now()}-${(counter += 1)}`;
  return [
    ["GET", "/api/project-rooms/:roomId/wbs-board", () => ({ tasks: board.tasks, wbsItems: board.wbsItems })],
    ["POST", "/api/project-rooms/:roomId/wbs-items", ({ body }) => {
      const item = { id: nextId("wbs"), status: "TODO", createdAt: new Date().toISOString(), ...body };
      board.wbsItems.push(item);
      return item;
    }],
    ["PATCH", "/api/project-rooms/:roomId/wbs-items/reorder", ({ body }) => {
      for (const entry of body?.items ?? []) {
        const found = board.wbsItems.find((item) => item.id === entry.wbsItemId);
        if (found) found.orderNo = entry.orderNo;
      }
      return null;
    }],
    ["POST", "/api/project-rooms/:roomId/tasks", ({ params, body }) => {
      const at = new Date().toISOString();
      const task = { id: nextId("room-task"), roomId: params.roomId, assigneeUserId: null, wbsItemId: null, dueAt: null, status: "TODO", ...body, createdAt: at, updatedAt: at };
      board.tasks.push(task);
      // The room's task list (and the widget's) reads the shared tasks.
      data.tasks.unshift(task);
      return task;
    }],
    ["PATCH", "/api/tasks/:taskId", ({ params, body }) => {
      const found = board.tasks.find((task) => task.id === params.taskId) ?? data.tasks.find((task) => task.id === params.taskId);
      if (!found) return { id: params.taskId, ...body };
      Object.assign(found, body);
      return found;
    }],
    ["GET", "/api/project-rooms/:roomId/members", () => members],
    // A room's schedules: its work-breakdown periods and the room's own events.
    ["GET", "/api/schedules", ({ query }) =>
      page(query.get("roomId") ? [...schedules, ...data.schedules].filter((entry) => entry.roomId === query.get("roomId")) : data.schedules)],
    ["GET", "/api/project-rooms/:roomId/resources", () => page(roomResources)],
    ["GET", "/api/resources/:resourceId/download-url", ({ params }) => ({ downloadUrl: `/api/resources/${encodeURIComponent(params.resourceId)}/file` })],
    ["POST", "/api/ai/search-resource", ({ body }) => ({
      hits: [{ resourceId: "resource-1", title: "plan.md", snippet: `“${String(body?.query ?? "")}” — 일정과 범위가 정리된 문서`, score: 0.82 }],
    })],
  ];
}
