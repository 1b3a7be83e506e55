// The bubble panels' writes with state: created, changed and deleted tasks, memos and schedules are
// what the next read answers; the agents answer with a reply message.
export function panelsRoutes(data) {
  const now = () => new Date().toISOString();
  let next = 0;
  const newId = (kind) => `${kind}-new-${Date.now()}-${(next += 1)}`;
  const notFound = (what) => ({ status: 404, error: { code: "NOT_FOUND", message: `No such ${what}` } });
  const change = (list, what) => ({ params, body }) => {
    const id = Object.values(params).at(-1);
    const found = list().find((item) => item.id === id);
    if (!found) return notFound(what);
    return Object.assign(found, body && typeof body === "object" ? body : {}, { updatedAt: now() });
  };
  const remove = (list, what) => ({ params }) => {
    const id = Object.values(params).at(-1);
    const items = list();
    const at = items.findIndex((item) => item.id === id);
    if (at < 0) return notFound(what);
    items.splice(at, 1);
    return null;
  };
  let sequence = 10;
  const agentReply = (roomId, body) => {
    sequence += 1;
    return {
      message: {
        id: `agent-message-${sequence}`,
        chatRoomId: roomId ? `chat-${roomId}` : null,
        roomSequence: sequence,
        messageType: "AGENT_RESPONSE",
        sender: { type: "AGENT", name: "Agent" },
        body: { text: `Answer to: ${body?.message ?? ""}` },
        createdAt: now(),
      },
      suggestions: [],
    };
  };
  return [
    ["POST", "/api/tasks", ({ body }) => {
      const task = { id: newId("task"), roomId: null, assigneeUserId: data.user.id, dueAt: null, status: "TODO", ...body, createdAt: now(), updatedAt: now() };
      data.tasks.unshift(task);
      return task;
    }],
    ["DELETE", "/api/tasks/:taskId", remove(() => data.tasks, "task")],
    ["POST", "/api/memos", ({ body }) => {
      const memo = { id: newId("memo"), status: "ACTIVE", roomId: null, body: String(body?.body ?? ""), createdAt: now(), updatedAt: now() };
      data.memos.unshift(memo);
      return memo;
    }],
    ["POST", "/api/project-rooms/:roomId/memos", ({ params, body }) => {
      const memo = { id: newId("memo"), status: "ACTIVE", roomId: params.roomId, body: String(body?.body ?? ""), createdAt: now(), updatedAt: now() };
      data.memos.unshift(memo);
      return memo;
    }],
    ["GET", "/api/memos", () => data.page(data.memos.filter((memo) => !memo.roomId))],
    ["GET", "/api/project-rooms/:roomId/memos", ({ params }) => data.page(data.memos.filter((memo) => memo.roomId === params.roomId))],
    ["PATCH", "/api/memos/:memoId", change(() => data.memos, "memo")],
    ["DELETE", "/api/memos/:memoId", remove(() => data.memos, "memo")],
    ["POST", "/api/schedules", ({ body }) => {
      const schedule = { id: newId("schedule"), allDay: false, endsAt: null, roomId: null, ...body, createdAt: now() };
      data.schedules.push(schedule);
      return schedule;
    }],
    ["POST", "/api/personal/agent/commands", ({ body }) => agentReply(null, body)],
  ];
}
