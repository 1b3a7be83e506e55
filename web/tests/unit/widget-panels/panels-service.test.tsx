// Each panel's reads and writes against the fake service program, in a bubble window's page under
// the fake shell.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/preact";
import type { FakeShell } from "../shell-fixture";
import { loadFramework } from "@/shell/bridge/load-framework";
import { forgetAgentConversations } from "@/widget/panels/agent-panel";
import { callsOf, openBubble, usageEvents } from "./bubble-fixture";
import { control, logged, requestTo, startService, type FakeService } from "./fake-service-request";

let service: FakeService;
let shell: FakeShell | null = null;
beforeAll(async () => {
  service = await startService();
  await loadFramework();
});
afterAll(() => service?.close());
beforeEach(async () => {
  await control(service, "reset", {});
  forgetAgentConversations();
});
afterEach(() => {
  cleanup();
  shell?.uninstall();
  shell = null;
  window.localStorage.clear();
});

// Under the "balanced" profile: the build's default one counts a read that takes over 650 ms as
// empty, which a loaded machine turns into a panel with nothing in it.
const open = (search: string, replies: Record<string, unknown> = {}) => {
  ({ shell } = openBubble(search, requestTo(service.origin), replies, "balanced"));
  return shell!;
};
// A bubble opened in a room, with the service's widget context in the same room: the page asks
// the service for the context every 15 s and follows it, so a run slower than that would
// otherwise leave the room half-way through the test.
const openInRoom = async (search: string) => {
  const roomId = new URLSearchParams(search).get("roomId");
  await control(service, "reply", { method: "GET", path: "/api/widget/context", data: { selectedRoomId: roomId } });
  return open(search);
};
const type = (element: HTMLElement, value: string) => fireEvent.input(element, { target: { value } });
const rowOf = (text: string) => screen.getByText(text).closest("li") as HTMLElement;
const uuid = "5b0e6a52-8f2c-4d1e-9a6b-2f3c4d5e6f70";

describe("the to-do panel", () => {
  it("adds, renames and deletes a task, each reaching the service and showing after the reload", async () => {
    const shell = open("?bubble=todo&windowId=todo");
    await screen.findByText("Write the weekly report");
    const input = screen.getByPlaceholderText("할 일을 입력하세요");
    const add = screen.getByRole("button", { name: "추가" }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    type(input, "   ");
    expect(add.disabled).toBe(true);
    type(input, "  Buy milk ");
    fireEvent.click(add);
    await waitFor(() => expect(logged(service, "POST", "/api/tasks")).toHaveLength(1));
    expect(logged(service, "POST", "/api/tasks")[0].body).toEqual({ status: "TODO", title: "Buy milk" });
    await screen.findByText("Buy milk");
    expect((input as HTMLInputElement).value).toBe("");
    await waitFor(() => expect(usageEvents(shell)).toContain("todo:create"));
    const created = shell.state().usageEvents.find((event: any) => event.eventType === "todo:create");
    expect(created.itemId).toMatch(/^task-new-/);

    // Renaming: an unchanged title sends nothing, a new one is saved.
    fireEvent.click(within(rowOf("Buy milk")).getByRole("button", { name: "Buy milk 고치기" }));
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Buy milk 고치기" }), { key: "Enter" });
    fireEvent.dblClick(screen.getByText("Buy milk"));
    const editor = screen.getByRole("textbox", { name: "Buy milk 고치기" });
    type(editor, "Buy oat milk");
    fireEvent.keyDown(editor, { key: "Enter" });
    await screen.findByText("Buy oat milk");
    const patches = service.requests.filter((entry) => entry.method === "PATCH" && entry.path.startsWith("/api/tasks/"));
    expect(patches.map((entry) => entry.body)).toEqual([{ title: "Buy oat milk" }]);

    // Deleting asks first; no keeps the task.
    fireEvent.click(within(rowOf("Buy oat milk")).getByRole("button", { name: "Buy oat milk 삭제" }));
    const dialog = screen.getByRole("alertdialog");
    expect(dialog.textContent).toContain('"Buy oat milk" 할 일을 삭제할까요?');
    fireEvent.click(within(dialog).getByRole("button", { name: "취소" }));
    fireEvent.click(within(rowOf("Buy oat milk")).getByRole("button", { name: "Buy oat milk 삭제" }));
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "삭제" }));
    await waitFor(() => expect(screen.queryByText("Buy oat milk")).toBeNull());
    expect(service.requests.filter((entry) => entry.method === "DELETE").map((entry) => entry.path)).toEqual([`/api/tasks/${created.itemId}`]);
    expect(usageEvents(shell)).toEqual(expect.arrayContaining(["todo:update", "todo:delete"]));
  });

  it("in the room tab adds to the room's board and remembers the tab", async () => {
    const shell = await openInRoom("?bubble=todo&windowId=todo&roomId=room-1");
    const roomTab = await screen.findByRole("tab", { name: /^프로젝트룸 / });
    await waitFor(() => expect((roomTab as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(roomTab);
    await waitFor(() => expect(callsOf(shell, "store_widget_pref").some((call) => call.args.input.kind === "todo_tab")).toBe(true));
    expect(JSON.parse(callsOf(shell, "store_widget_pref").find((call) => call.args.input.kind === "todo_tab")!.args.input.valueJson)).toEqual({ tab: "room" });
    await screen.findByText("Review the contract draft");
    type(screen.getByPlaceholderText("할 일을 입력하세요"), "Room task");
    fireEvent.click(screen.getByRole("button", { name: "추가" }));
    await waitFor(() => expect(logged(service, "POST", "/api/project-rooms/room-1/tasks")).toHaveLength(1));
    expect(logged(service, "POST", "/api/tasks")).toHaveLength(0);
    await screen.findByText("Room task");
  });

  it("a failed create keeps the draft and changes nothing", async () => {
    open("?bubble=todo&windowId=todo");
    await screen.findByText("Write the weekly report");
    await control(service, "fail", { method: "POST", path: "/api/tasks", times: 1 });
    const input = screen.getByPlaceholderText("할 일을 입력하세요") as HTMLInputElement;
    type(input, "Will fail");
    fireEvent.click(screen.getByRole("button", { name: "추가" }));
    await waitFor(() => expect(logged(service, "POST", "/api/tasks")).toHaveLength(1));
    await waitFor(() => expect((screen.getByRole("button", { name: "추가" }) as HTMLButtonElement).disabled).toBe(false));
    expect(input.value).toBe("Will fail");
  });
});

describe("the memo panel", () => {
  it("saves with Ctrl+Enter, edits in the dialog and deletes after asking", async () => {
    // The hint names the key of the machine the page runs on.
    const platform = vi.spyOn(navigator, "platform", "get").mockReturnValue("Linux x86_64");
    const shell = open("?bubble=memo&windowId=memo");
    await screen.findByText("Call the client back about the schedule");
    expect(screen.getByText("Enter는 줄바꿈, Ctrl+Enter로 저장")).toBeTruthy();
    platform.mockRestore();
    const composer = screen.getByPlaceholderText("메모를 입력하세요");
    type(composer, "  First line\nsecond line  ");
    fireEvent.keyDown(composer, { key: "Enter" });
    expect(logged(service, "POST", "/api/memos")).toHaveLength(0);
    fireEvent.keyDown(composer, { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(logged(service, "POST", "/api/memos")).toHaveLength(1));
    expect(logged(service, "POST", "/api/memos")[0].body).toEqual({ body: "First line\nsecond line" });
    const note = await screen.findByText(/First line/);
    const id = note.closest("li")!.getAttribute("data-row-id")!;

    fireEvent.click(within(note.closest("li")!).getByRole("button", { name: "고치기" }));
    const dialog = screen.getByRole("dialog", { name: "메모 보기" });
    const editor = within(dialog).getByRole("textbox");
    type(editor, " Changed memo ");
    fireEvent.keyDown(editor, { key: "Enter", metaKey: true });
    await screen.findByText("Changed memo");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(logged(service, "PATCH", `/api/memos/${id}`).map((entry) => entry.body)).toEqual([{ body: "Changed memo" }]);

    // Reading it, then Escape in the editor closes without sending.
    fireEvent.click(screen.getByText("Changed memo"));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "고치기" }));
    fireEvent.keyDown(within(screen.getByRole("dialog")).getByRole("textbox"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();

    fireEvent.click(within(rowOf("Changed memo")).getByRole("button", { name: "삭제" }));
    expect(screen.getByRole("alertdialog").textContent).toContain('"Changed memo" 메모를 삭제할까요?');
    fireEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "삭제" }));
    await waitFor(() => expect(screen.queryByText("Changed memo")).toBeNull());
    expect(logged(service, "DELETE", `/api/memos/${id}`)).toHaveLength(1);
    expect(logged(service, "PATCH", `/api/memos/${id}`)).toHaveLength(1);
    expect(usageEvents(shell)).toEqual(expect.arrayContaining(["memo:create", "memo:update", "memo:delete"]));
  });

  it("in a room saves to the room's memos", async () => {
    await openInRoom("?bubble=memo&windowId=memo&roomId=room-1");
    const composer = await screen.findByPlaceholderText("메모를 입력하세요");
    type(composer, "Room memo");
    fireEvent.click(screen.getByRole("button", { name: "저장" }));
    await waitFor(() => expect(logged(service, "POST", "/api/project-rooms/room-1/memos")).toHaveLength(1));
    await screen.findByText("Room memo");
  });
});

describe("the schedule panel", () => {
  it("adds an event at the next half hour, or at the day and time picked", async () => {
    const shell = open("?bubble=schedule&windowId=schedule");
    await screen.findByText("Team meeting");
    const before = Date.now();
    type(screen.getByRole("textbox", { name: "일정 추가" }), "Standup");
    fireEvent.click(screen.getByRole("button", { name: "일정 추가" }));
    await waitFor(() => expect(logged(service, "POST", "/api/schedules")).toHaveLength(1));
    const first = logged(service, "POST", "/api/schedules")[0].body;
    expect(first).toMatchObject({ allDay: false, endsAt: null, roomId: null, title: "Standup" });
    const at = new Date(first.startsAt);
    expect([0, 30]).toContain(at.getMinutes());
    expect(at.getSeconds()).toBe(0);
    expect(at.getTime() - before).toBeGreaterThan(0);
    expect(at.getTime() - before).toBeLessThanOrEqual(30 * 60_000);
    await screen.findByText("Standup");
    await waitFor(() => expect(usageEvents(shell)).toContain("schedule:create"));

    fireEvent.click(screen.getByRole("button", { name: "날짜와 시간 고르기" }));
    const picker = document.querySelector(".teroa-schedule-picker") as HTMLElement;
    expect(picker.getAttribute("data-teroa-interactive")).toBe("true");
    expect(picker.querySelectorAll(".teroa-calendar-day")).toHaveLength(42);
    fireEvent.click(within(picker).getByRole("button", { name: "다음 달" }));
    fireEvent.click(within(picker).getAllByRole("button", { name: "15" })[0]);
    fireEvent.input(picker.querySelector("input[type=time]")!, { target: { value: "14:05" } });
    type(screen.getByRole("textbox", { name: "일정 추가" }), "Review");
    fireEvent.click(screen.getByRole("button", { name: "일정 추가" }));
    await waitFor(() => expect(logged(service, "POST", "/api/schedules")).toHaveLength(2));
    const picked = new Date(logged(service, "POST", "/api/schedules")[1].body.startsAt);
    const now = new Date();
    expect([picked.getFullYear(), picked.getMonth(), picked.getDate(), picked.getHours(), picked.getMinutes()]).toEqual([
      new Date(now.getFullYear(), now.getMonth() + 1, 1).getFullYear(),
      (now.getMonth() + 1) % 12,
      15,
      14,
      5,
    ]);
    // The picker closes after adding.
    await waitFor(() => expect(document.querySelector(".teroa-schedule-picker")).toBeNull());
  });

  it("switches views with the arrow keys, wrapping", async () => {
    open("?bubble=schedule&windowId=schedule");
    const list = await screen.findByRole("tab", { name: "목록" });
    fireEvent.keyDown(list, { key: "ArrowLeft" });
    expect(screen.getByRole("tab", { name: "WBS" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(screen.getByRole("tab", { name: "WBS" }), { key: "ArrowRight" });
    fireEvent.keyDown(screen.getByRole("tab", { name: "목록" }), { key: "ArrowRight" });
    expect(screen.getByRole("tab", { name: "주" }).getAttribute("aria-selected")).toBe("true");
    expect(document.querySelectorAll(".teroa-schedule-week > li")).toHaveLength(7);
    await screen.findByText("Team meeting");
  });
});

describe("the alert panel", () => {
  it("confirming an alert marks it read before the row goes", async () => {
    open("?bubble=alert&windowId=alert");
    await screen.findByText("Welcome");
    fireEvent.click(within(rowOf("Welcome")).getByRole("button", { name: "확인" }));
    await waitFor(() => expect(screen.queryByText("Welcome")).toBeNull());
    expect(logged(service, "PATCH", "/api/notifications/e7f1a3c5-9b2d-4e6f-b8a0-1c3e5a7b9d01/read")).toHaveLength(1);
  });

  it("mark all read empties the bubble at once, then tells the service", async () => {
    open("?bubble=alert&windowId=alert");
    await screen.findByText("Welcome");
    await control(service, "delay", { method: "PATCH", path: "/api/notifications/read-all", ms: 0, hold: true });
    fireEvent.click(screen.getByRole("button", { name: "모두 읽음" }));
    expect(screen.queryByText("Welcome")).toBeNull();
    expect(screen.getByText("새 알림이 없어요")).toBeTruthy();
    expect((screen.getByRole("button", { name: "모두 읽음" }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(logged(service, "PATCH", "/api/notifications/read-all")).toHaveLength(1));
    await control(service, "release", {});
  });
});

describe("the resource panel", () => {
  it("pins a resource through its item state and offers the resources page", async () => {
    await control(service, "reply", {
      method: "GET",
      path: "/api/resources",
      data: { items: [{ id: uuid, title: "spec.pdf", status: "READY" }], hasNext: false },
    });
    const shell = open("?bubble=resource&windowId=resource");
    await screen.findByText("spec.pdf");
    fireEvent.click(within(rowOf("spec.pdf")).getByRole("button", { name: "고정" }));
    await waitFor(() => expect(logged(service, "PATCH", `/api/widget/items/${uuid}/state`)).toHaveLength(1));
    expect(logged(service, "PATCH", `/api/widget/items/${uuid}/state`)[0].body).toEqual({
      bubbleType: "RESOURCE",
      itemId: uuid,
      itemType: "NOTIFICATION",
      state: "PINNED",
    });
    await waitFor(() => expect(within(rowOf("spec.pdf")).getByRole("button", { name: "고정 해제" })).toBeTruthy());
    fireEvent.click(screen.getByRole("button", { name: "열기" }));
    await waitFor(() => expect(callsOf(shell, "open_main_window_route")).toHaveLength(1));
    expect(callsOf(shell, "open_main_window_route")[0].args.input.route).toBe(`/app/resources?resourceId=${uuid}`);
  });
});

describe("the agent panel", () => {
  const localMessages = Array.from({ length: 12 }, (_, index) => ({ createdAt: `2026-12-16T0${index % 10}:00:00Z`, role: index % 2 ? "AGENT" : "USER", text: `m${index}`, extra: true }));

  it("asks the personal agent with the local memory and keeps the exchange locally", async () => {
    const shell = open("?bubble=agent&windowId=agent", { read_local_agent_messages: { items: localMessages } });
    expect(await screen.findByText("개인 모드")).toBeTruthy();
    const input = screen.getByPlaceholderText("에이전트에게 물어보세요");
    type(input, "/teroa 요약 today");
    fireEvent.click(screen.getByRole("button", { name: "보내기" }));
    expect(screen.getByText("/teroa 요약 today")).toBeTruthy();
    await screen.findByText("Answer to: 요약 today");
    const sent = logged(service, "POST", "/api/personal/agent/commands")[0].body;
    expect(sent.message).toBe("요약 today");
    expect(sent.mode).toBe("SUMMARIZE");
    expect(sent.resourceIds).toEqual([]);
    expect(sent.memory.summaries).toEqual([]);
    expect(sent.memory.recentMessages).toEqual(localMessages.slice(0, 10).map(({ createdAt, role, text }) => ({ createdAt, role, text })));
    expect(callsOf(shell, "read_local_agent_messages")[0].args.input).toEqual({ limit: 10 });
    await waitFor(() => expect(callsOf(shell, "store_local_agent_messages")).toHaveLength(1));
    const [user, agent] = callsOf(shell, "store_local_agent_messages")[0].args.input.messages;
    expect(user).toMatchObject({ role: "USER", source: "PERSONAL_AGENT_WIDGET", text: "요약 today" });
    expect(agent).toMatchObject({ role: "AGENT", source: "PERSONAL_AGENT_WIDGET", text: "Answer to: 요약 today" });
    expect(JSON.parse(agent.bodyJson)).toEqual({ text: "Answer to: 요약 today" });
    expect(callsOf(shell, "store_local_agent_suggestions")).toHaveLength(0);
    await waitFor(() => expect(usageEvents(shell)).toContain("agent:personal-command"));
  });

  it("a room's command carries an idempotency key and marks the agent's reply read", async () => {
    const shell = await openInRoom("?bubble=agent&windowId=agent&roomId=room-1");
    const input = await screen.findByPlaceholderText("에이전트에게 물어보세요");
    // The scope pill names the room.
    await waitFor(() => expect(document.querySelector(".teroa-agent-scope")?.textContent).toBe("Sample project room"));
    type(input, "review the plan");
    fireEvent.submit(input.closest("form")!);
    // The fake service's room agent answers in the room's chat, after its four sample messages.
    await screen.findByText("(SUGGEST) review the plan");
    const [sent] = logged(service, "POST", "/api/project-rooms/room-1/agent/commands");
    expect(sent.body).toEqual({ message: "review the plan", mode: "SUGGEST" });
    expect(sent.headers["idempotency-key"]).toMatch(/^widget-agent-[0-9a-f-]{36}$/);
    await waitFor(() =>
      expect(callsOf(shell, "store_widget_pref").some((call) => call.args.input.kind === "agent_reply_read_state")).toBe(true),
    );
    const marker = callsOf(shell, "store_widget_pref").find((call) => call.args.input.kind === "agent_reply_read_state")!.args.input;
    expect(marker.cacheKey).toMatch(/:room:room-1$/);
    expect(JSON.parse(marker.valueJson).lastReadSequenceByChatRoomId["chat-room-room-1"]).toBe(5);
    expect(usageEvents(shell)).toContain("agent:command");
  });

  it("a failed command adds the failure to the conversation", async () => {
    open("?bubble=agent&windowId=agent");
    await control(service, "fail", { method: "POST", path: "/api/personal/agent/commands" });
    const input = await screen.findByPlaceholderText("에이전트에게 물어보세요");
    type(input, "anything");
    fireEvent.click(screen.getByRole("button", { name: "보내기" }));
    await screen.findByText("답변을 받지 못했어요. 잠시 뒤 다시 시도해 주세요.");
    // A blank draft, or only the prefix, sends nothing.
    type(input, "/teroa   ");
    fireEvent.click(screen.getByRole("button", { name: "보내기" }));
    expect(logged(service, "POST", "/api/personal/agent/commands")).toHaveLength(1);
  });

  it("approving a candidate reviews it at the service and takes it off the list", async () => {
    await control(service, "reply", {
      method: "GET",
      path: "/api/agent/suggestions",
      data: [{ suggestionId: uuid, status: "DRAFT", suggestionType: "TASK", payload: { title: "Draft the plan" } }],
    });
    open("?bubble=agent&windowId=agent");
    fireEvent.click(await screen.findByRole("tab", { name: "후보" }));
    await screen.findByText("Draft the plan");
    expect(screen.getByText("검토를 기다리는 제안")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "승인" }));
    await waitFor(() => expect(screen.queryByText("Draft the plan")).toBeNull());
    expect(logged(service, "PATCH", `/api/agent/suggestions/${uuid}`).map((entry) => entry.body)).toEqual([{ action: "APPROVE" }]);
  });
  it("while open in a room, a change of the agent data marks the room's agent replies read", async () => {
    await control(service, "reply", {
      method: "GET",
      path: "/api/chat/rooms",
      data: { items: [{ id: "chat-r1", status: "ACTIVE", chatType: "ROOM", roomId: "room-1" }], hasNext: false },
    });
    await control(service, "reply", {
      method: "GET",
      path: "/api/chat/rooms/chat-r1/messages",
      data: [
        { id: "a", roomSequence: 7, messageType: "AGENT_RESPONSE" },
        { id: "b", roomSequence: 8, messageType: "TEXT", sender: { type: "AGENT" } },
        { id: "c", roomSequence: 9, messageType: "TEXT", sender: { type: "USER" } },
      ],
    });
    const shell = await openInRoom("?bubble=agent&windowId=agent&roomId=room-1");
    await screen.findByPlaceholderText("에이전트에게 물어보세요");
    await waitFor(() => expect(shell.listenerCount("teroa-widget-data-changed")).toBe(1));
    expect(logged(service, "GET", "/api/chat/rooms/chat-r1/messages")).toHaveLength(0);
    shell.emitFromShell("teroa-widget-data-changed", { domain: "agent" });
    await waitFor(() =>
      expect(callsOf(shell, "store_widget_pref").some((call) => call.args.input.kind === "agent_reply_read_state")).toBe(true),
    );
    const marker = callsOf(shell, "store_widget_pref").find((call) => call.args.input.kind === "agent_reply_read_state")!.args.input;
    expect(JSON.parse(marker.valueJson).lastReadSequenceByChatRoomId["chat-r1"]).toBe(8);
  });
});
