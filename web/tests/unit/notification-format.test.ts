import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLocale, t } from "@/i18n/messages";
import {
  formatNotificationContent,
  isDisplayableNotification,
  isNotificationInboxItem,
  isUnreadNotificationInboxItem,
  type NotificationRecord,
} from "@/notifications/notification-format";

beforeAll(() => setLocale("en"));
afterAll(() => setLocale("ko"));

const hex40 = "0123456789abcdef0123456789abcdef01234567";

// notification, expected title, expected body
const formatting: [string, NotificationRecord, string, string | null][] = [
  ["a jobType pair with a PDF resource", { sourceType: "AGENT", body: "jobType=GENERATE_WBS resourceTitle=plan.pdf" }, "A WBS draft is ready", "Resource: plan.pdf"],
  ["an agent JSON body with only a summary", { sourceType: "AGENT", body: '{"summary":"Three risks found in the schedule"}' }, "An AI task finished", "Three risks found in the schedule"],
  ["a failed material analysis without a resource", { sourceType: "AGENT", title: "자료 분석 실패" }, "Material analysis failed", "Check the details."],
  ["a failed material analysis naming its file", { sourceType: "AGENT", title: "자료 분석 실패", body: "contract_final_v2.pdf" }, "Material analysis failed", "Analyzed resource: contract_final_v2.pdf"],
  ["a finished analysis names the analyzed resource", { sourceType: "AGENT", title: "자료 분석이 완료되었습니다", resourceTitle: " budget.xlsx " }, "Material analysis is complete", "Analyzed resource: budget.xlsx"],
  ["a finished analysis without a resource", { sourceType: "AGENT", title: "Material analysis done" }, "Material analysis is complete", "Check the result."],
  ["an agent-job id names its type", { body: "agent-job-generate-tasks-42 finished" }, "Task candidates are ready", "finished"],
  ["a jobType given by the service", { sourceType: "AGENT", jobType: "DAILY_SUMMARY", title: "Done", body: "Your day in three lines" }, "Your daily summary is ready", "Your day in three lines"],
  ["a job marker with a message pair", { body: "jobType: GENERATE_QUESTIONS, jobId: 77, message: Five questions for the client" }, "Questions are ready", "Five questions for the client"],
  ["an English failure with a stack of JSON", { sourceType: "AGENT", body: '{"success":false,"code":"AI_500","message":"exception in worker"}' }, "An AI task failed", "Check the details."],
  ["a JSON body with nested candidates", { sourceType: "AGENT", title: "WBS", body: '{"data":{"items":[{"title":"Design"},{"title":"Build"},{"title":"Test"}]}}' }, "A WBS draft is ready", "Design · Build"],
  ["a label and value pair", { sourceType: "AGENT", body: '{"fields":[{"label":"Budget","value":"1200"}]}' }, "An AI task finished", "Budget: 1200"],
  ["a friend request titled with an identifier", { sourceType: "FRIEND_REQUEST", title: hex40, body: "Kim sent you a friend request" }, "Friend request received", "Kim sent you a friend request"],
  ["a friend request with a name", { sourceType: "FRIEND_REQUEST", title: "Kim Minji", body: "wants to be friends" }, "Friend request received", "User: Kim Minji"],
  ["a friend accepted", { sourceType: "FRIEND_ACCEPTED", title: "Lee", body: "" }, "Friend request accepted", "User: Lee"],
  ["a room invitation", { sourceType: "ROOM_INVITE", title: "초대", body: "신제품 출시 프로젝트룸에 초대되었습니다" }, "Project room invitation", "Project room: 신제품 출시"],
  ["a group chat invitation", { sourceType: "CHAT_INVITE", sourceId: "c1", title: "Park", body: "디자인팀 그룹 채팅에 초대했습니다" }, "Group chat invitation", "Chat room: 디자인팀"],
  ["a direct chat", { sourceType: "CHAT_INVITE", sourceId: "c1", title: "Park", body: "새 대화를 시작했습니다" }, "New conversation", "User: Park"],
  ["a comment on a resource", { sourceType: "COMMENT", title: "Choi commented", body: "on roadmap.pptx: looks good" }, "New comment", "Resource: roadmap.pptx"],
  ["a comment without a resource", { sourceType: "COMMENT", title: "Choi", body: "looks good" }, "New comment", "Choi looks good"],
  ["a resource with a usable title", { sourceType: "RESOURCE", title: "New upload", body: "minutes.docx" }, "New upload", "Resource: minutes.docx"],
  ["a message keeps its own texts", { sourceType: "MESSAGE", sourceId: "c1", title: "Kim", body: "Lunch?" }, "Kim", "Lunch?"],
  ["an unknown type without body", { sourceType: "SYSTEM", title: "Maintenance tonight" }, "Maintenance tonight", null],
  ["an unknown type with a structured body shows its preview", { sourceType: "SYSTEM", title: "Notice", body: '{"description":"Service window at 2 am"}' }, "Notice", "Service window at 2 am"],
  ["a long preview is cut", { sourceType: "AGENT", body: JSON.stringify({ summary: "word ".repeat(60).trim() }) }, "An AI task finished", `${"word ".repeat(60).slice(0, 147)}...`],
];

describe("formatting a notification", () => {
  it.each(formatting)("%s", (_name, notification, title, body) => {
    expect(formatNotificationContent(t, notification)).toEqual({ title, body });
  });

  it("speaks the user's language", () => {
    setLocale("ko");
    expect(formatNotificationContent(t, { sourceType: "AGENT", title: "자료 분석 실패" })).toEqual({
      title: "자료 분석에 실패했습니다",
      body: "자세한 내용을 확인하세요.",
    });
    setLocale("en");
  });
});

describe("which notifications show", () => {
  // notification, displayable, inbox item, unread inbox item
  const cases: [string, NotificationRecord, boolean, boolean, boolean][] = [
    ["an archived one", { sourceType: "COMMENT", title: "x", body: "y", status: "ARCHIVED" }, false, false, false],
    ["a bare jobId pair", { body: "jobId=8f1c2d" }, false, false, false],
    ["a jobType pair with a resource", { body: "jobType=GENERATE_WBS resourceTitle=plan.pdf", status: "UNREAD" }, true, true, true],
    ["a message", { sourceType: "MESSAGE", title: "Kim", body: "hi", status: "UNREAD" }, true, false, false],
    ["a voice call", { sourceType: "VOICE_CALL", title: "Kim", status: "UNREAD" }, true, false, false],
    ["a read comment", { sourceType: "COMMENT", title: "Choi", body: "ok", status: "READ" }, true, true, false],
  ];
  it.each(cases)("%s", (_name, notification, displayable, inbox, unread) => {
    expect([isDisplayableNotification(notification), isNotificationInboxItem(notification), isUnreadNotificationInboxItem(notification)]).toEqual([
      displayable,
      inbox,
      unread,
    ]);
  });
});
