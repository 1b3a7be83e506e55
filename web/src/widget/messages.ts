// The widget's texts. Korean is the default; English follows.
import { addMessages } from "@/i18n/messages";

const types = ["todo", "schedule", "timer", "resource", "memo", "chat", "agent", "alert"] as const;
const names = {
  ko: { todo: "할 일", schedule: "일정", timer: "타이머", resource: "자료", memo: "메모", chat: "채팅", agent: "에이전트", alert: "알림" },
  en: { todo: "To-do", schedule: "Schedule", timer: "Timer", resource: "Resources", memo: "Memo", chat: "Chat", agent: "Agent", alert: "Alerts" },
};

function perType(locale: "ko" | "en") {
  const entries: Record<string, string> = {};
  for (const type of types) {
    const name = names[locale][type];
    entries[`widget.data.${type}.label`] = name;
    entries[`widget.data.${type}.compact`] = name;
    entries[`widget.data.${type}.panelLabel`] = name;
    entries[`widget.data.${type}.metricLabel`] = locale === "ko" ? "개수" : "Count";
    entries[`widget.data.${type}.action`] = locale === "ko" ? "열기" : "Open";
  }
  return entries;
}

addMessages("ko", {
  ...perType("ko"),
  "local.widget.readFailed": "위젯 요약을 불러오지 못했습니다.",
  "widget.data.emptyItems": "표시할 항목이 없어요",
  "widget.data.emptyBody": "새 항목이 생기면 여기에 보여요.",
  "widget.data.roomFallback": "프로젝트룸",
  "widget.data.loading": "불러오는 중",
  "widget.data.loadingBody": "데이터를 불러오고 있어요.",
  "widget.data.loadingCompact": "불러오는 중",
  "widget.data.loadIssue": "백엔드 연결을 확인해 주세요",
  "widget.data.loadIssueBody": "잠시 뒤 다시 시도해 주세요.",
  "widget.data.loadIssueCompact": "오류",
  "widget.data.partialIssue": "일부 실시간 데이터 동기화가 필요해요",
  "widget.data.partialIssueBody": "일부 목록을 불러오지 못해 마지막 데이터를 보여 드려요.",
  "widget.room.personal": "개인",
  "widget.room.selected": "선택한 프로젝트룸",
  "widget.todo.count": "할 일 {count}",
  "widget.todo.none": "남은 할 일이 없어요",
  "widget.todo.body": "오늘 할 일을 확인하세요.",
  "widget.todo.roomFallback": "프로젝트룸",
  "widget.due.today": "오늘",
  "widget.due.tomorrow": "내일",
  "widget.due.past": "기한 지남",
  "widget.task.blocked": "막힘",
  "widget.task.done": "완료",
  "widget.task.inProgress": "진행 중",
  "widget.task.review": "검토",
  "widget.task.todo": "할 일",
  "widget.schedule.count": "일정 {count}",
  "widget.schedule.none": "예정된 일정이 없어요",
  "widget.schedule.body": "다가오는 일정을 확인하세요.",
  "widget.schedule.allDay": "종일",
  "widget.memo.count": "메모 {count}",
  "widget.memo.empty": "빈 메모",
  "widget.memo.saved": "저장된 메모가 있어요",
  "widget.memo.noneSaved": "저장된 메모가 없어요",
  "widget.memo.roomBody": "프로젝트룸 메모",
  "widget.memo.personalBody": "개인 메모",
  "widget.resource.count": "자료 {count}",
  "widget.resource.toCheck": "확인할 자료가 있어요",
  "widget.resource.noneToCheck": "확인할 자료가 없어요",
  "widget.resource.roomBody": "최근 자료를 확인하세요.",
  "widget.resource.noneBody": "아직 자료가 없어요.",
  "widget.signal.alertCount": "알림 {count}",
  "widget.signal.newAlertCount": "새 알림 {count}개",
  "widget.signal.noNewAlert": "새 알림이 없어요",
  "widget.alert.needCheck": "확인이 필요한 알림이 있어요.",
  "widget.alert.noneNow": "지금은 알림이 없어요.",
  "widget.alert.panelLabel": "알림",
  "widget.alert.action": "모두 읽음",
  "widget.kind.notification": "알림",
  "widget.agent.candidateCount": "제안 {count}",
  "widget.agent.roomChatReady": "프로젝트룸 에이전트와 대화할 수 있어요",
  "widget.agent.personalChatReady": "개인 에이전트와 대화할 수 있어요",
  "widget.agent.personalMode": "개인 모드",
  "widget.agent.generatedDraft": "생성된 초안",
});

addMessages("en", {
  ...perType("en"),
  "local.widget.readFailed": "Could not read the widget summary.",
  "widget.data.emptyItems": "Nothing to show",
  "widget.data.emptyBody": "New items will show up here.",
  "widget.data.roomFallback": "Project room",
  "widget.data.loading": "Loading",
  "widget.data.loadingBody": "Loading your data.",
  "widget.data.loadingCompact": "Loading",
  "widget.data.loadIssue": "Check backend connection",
  "widget.data.loadIssueBody": "Please try again shortly.",
  "widget.data.loadIssueCompact": "Error",
  "widget.data.partialIssue": "Some live data needs sync",
  "widget.data.partialIssueBody": "Some lists could not be read; the last data is shown.",
  "widget.room.personal": "Personal",
  "widget.room.selected": "Selected project room",
  "widget.todo.count": "{count} to do",
  "widget.todo.none": "Nothing left to do",
  "widget.todo.body": "Check today's tasks.",
  "widget.todo.roomFallback": "Project room",
  "widget.due.today": "Today",
  "widget.due.tomorrow": "Tomorrow",
  "widget.due.past": "Overdue",
  "widget.task.blocked": "Blocked",
  "widget.task.done": "Done",
  "widget.task.inProgress": "In progress",
  "widget.task.review": "Review",
  "widget.task.todo": "To do",
  "widget.schedule.count": "{count} events",
  "widget.schedule.none": "No upcoming events",
  "widget.schedule.allDay": "All day",
  "widget.memo.empty": "Empty memo",
  "widget.signal.newAlertCount": "{count} new alerts",
  "widget.signal.noNewAlert": "No new alerts",
});
