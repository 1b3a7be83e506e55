// Texts of the bubble windows and their panels.
import type { CatalogueRow } from "../catalogue-row";

export const widgetPanelsTexts: Record<string, CatalogueRow> = {
  // the bubble frame
  "widget.hidden": ["숨김", "Hidden", "非表示"],
  "widget.restoreBubble": ["{label} 버블 다시 열기", "Restore {label} bubble", "{label}バブルを再表示"],
  "widget.control.aria": ["버블 조작", "Bubble controls", "バブルの操作"],
  "widget.control.pin": ["항상 위에 고정", "Keep on top", "常に手前に表示"],
  "widget.control.minimize": ["최소화", "Minimize", "最小化"],
  "widget.control.ghost": ["고스트 모드", "Ghost mode", "ゴーストモード"],
  "widget.control.translucent": ["반투명", "Translucent", "半透明"],
  "widget.control.close": ["닫기", "Close", "閉じる"],
  "widget.resize.handleAria": ["크기 조절", "Resize", "サイズ変更"],
  "widget.confirm.yes": ["삭제", "Delete", "削除"],
  "widget.confirm.no": ["취소", "Cancel", "キャンセル"],

  // empty lists
  "widget.empty.todo": ["오늘은 할 일이 없어요 - 여유를 즐기세요", "Today is clear - enjoy the calm", "今日のタスクはありません - ゆっくりどうぞ"],
  "widget.empty.schedule": ["다가오는 일정이 없어요", "No upcoming events", "これからの予定はありません"],
  "widget.empty.memo": ["아직 메모가 없어요", "No memos yet", "まだメモはありません"],
  "widget.empty.resource": ["확인할 자료가 없어요", "No resources to check", "確認する資料はありません"],
  "widget.empty.alert": ["새 알림이 없어요", "No new alerts", "新しい通知はありません"],
  "widget.empty.agent": ["검토할 제안이 없어요", "No suggestions to review", "確認する提案はありません"],

  // row controls
  "widget.item.confirm": ["확인", "Confirm", "確認"],
  "widget.item.pin": ["고정", "Pin", "ピン留め"],
  "widget.item.unpin": ["고정 해제", "Unpin", "ピン留めを外す"],
  "widget.item.hide": ["숨기기", "Hide", "非表示にする"],

  // todo
  "widget.todo.tabsAria": ["할 일 보기", "Task views", "タスクの表示"],
  "widget.todo.panelTabMine": ["내 할 일", "Mine", "自分のタスク"],
  "widget.todo.tabRoom": ["프로젝트룸", "Room", "ルーム"],
  "widget.todo.panelRemainSummary": ["{open}개 남음, {done}개 완료", "{open} left, {done} done", "残り{open}件、完了{done}件"],
  "widget.todo.secOverdue": ["기한 지남", "Overdue", "期限切れ"],
  "widget.todo.secToday": ["오늘", "Today", "今日"],
  "widget.todo.secTomorrow": ["내일", "Tomorrow", "明日"],
  "widget.todo.secLater": ["나중에", "Later", "それ以降"],
  "widget.todo.secNoDue": ["기한 없음", "No due date", "期限なし"],
  "widget.todo.secDone": ["완료", "Done", "完了"],
  "widget.todo.roomNone": ["이 프로젝트룸에 내 할 일이 없어요", "No tasks for you in this room", "このルームに自分のタスクはありません"],
  "widget.todo.roomEmpty": ["프로젝트룸을 선택하면 할 일이 보여요", "Choose a project room to see its tasks", "プロジェクトルームを選ぶとタスクが表示されます"],
  "widget.todo.markDone": ["{label} 완료 표시", "Mark {label} done", "{label}を完了にする"],
  "widget.todo.editHint": ["두 번 눌러 고치기", "Double-click to edit", "ダブルクリックで編集"],
  "widget.todo.edit": ["{label} 고치기", "Edit {label}", "{label}を編集"],
  "widget.todo.delete": ["{label} 삭제", "Delete {label}", "{label}を削除"],
  "widget.todo.deleteConfirm": ["\"{label}\" 할 일을 삭제할까요?", "Delete the task \"{label}\"?", "タスク「{label}」を削除しますか?"],
  "widget.todo.add": ["추가", "Add", "追加"],
  "widget.todo.ghostSummary": ["완료 {done} · 남음 {remaining}", "{done} done · {remaining} left", "完了 {done} · 残り {remaining}"],

  // schedule
  "widget.schedule.viewAria": ["일정 보기", "Schedule views", "予定の表示"],
  "widget.schedule.tabList": ["목록", "List", "リスト"],
  "widget.schedule.tabWeek": ["주", "Week", "週"],
  "widget.schedule.tabMonth": ["월", "Month", "月"],
  "widget.schedule.tabWbs": ["WBS", "WBS", "WBS"],
  "widget.schedule.prevPeriod": ["이전", "Previous", "前へ"],
  "widget.schedule.nextPeriod": ["다음", "Next", "次へ"],
  "widget.schedule.today": ["오늘", "Today", "今日"],
  "widget.schedule.emptyDay": ["일정 없음", "No events", "予定なし"],
  "widget.schedule.emptyUpcoming": ["이번 주 일정이 없어요", "No events this week", "今週の予定はありません"],
  "widget.schedule.quickAdd": ["일정 추가", "Add event", "予定を追加"],
  "widget.schedule.pickWhen": ["날짜와 시간 고르기", "Choose date and time", "日時を選ぶ"],
  "widget.schedule.time": ["시간", "Time", "時刻"],
  "widget.schedule.prevMonth": ["이전 달", "Previous month", "前の月"],
  "widget.schedule.nextMonth": ["다음 달", "Next month", "次の月"],

  // memo
  "widget.memo.expandMemo": ["메모 보기", "Memo", "メモを表示"],
  "widget.memo.edit": ["고치기", "Edit", "編集"],
  "widget.memo.delete": ["삭제", "Delete", "削除"],
  "widget.memo.cancel": ["취소", "Cancel", "キャンセル"],
  "widget.memo.close": ["닫기", "Close", "閉じる"],
  "widget.memo.deleteConfirm": ["\"{label}\" 메모를 삭제할까요?", "Delete memo \"{label}\"?", "メモ「{label}」を削除しますか?"],
  "widget.memo.save": ["저장", "Save", "保存"],
  "widget.memo.composerHint": ["Enter는 줄바꿈, {key}+Enter로 저장", "Enter for a new line, {key}+Enter to save", "Enterで改行、{key}+Enterで保存"],

  // resource
  "resources.common.download": ["내려받기", "Download", "ダウンロード"],

  // alert
  "widget.alert.openItem": ["{title} 열기", "Open {title}", "{title}を開く"],
  "widget.alert.markAllRead": ["모두 읽음", "Mark all read", "すべて既読"],

  // agent
  "widget.agent.tabsAria": ["에이전트 보기", "Agent views", "エージェントの表示"],
  "widget.agent.tabAsk": ["질문", "Ask", "質問"],
  "widget.agent.tabCandidates": ["후보", "Candidates", "候補"],
  "widget.agent.tabResources": ["자료", "Resources", "資料"],
  "widget.agent.roomMode": ["프로젝트룸 모드", "Room mode", "ルームモード"],
  "widget.agent.threadAria": ["에이전트와의 대화", "Conversation with the agent", "エージェントとの会話"],
  "widget.agent.thinking": ["생각하는 중…", "Thinking…", "考えています…"],
  "widget.agent.replyFallback": ["답변을 준비했어요.", "Your answer is ready.", "回答を用意しました。"],
  "widget.agent.replyFailed": ["답변을 받지 못했어요. 잠시 뒤 다시 시도해 주세요.", "No reply received. Please try again shortly.", "回答を受け取れませんでした。しばらくしてからもう一度お試しください。"],
  "widget.agent.waitingCandidates": ["검토를 기다리는 제안", "Suggestions waiting", "確認待ちの提案"],
  "widget.agent.reviewApprove": ["승인", "Approve", "承認"],
  "widget.agent.reviewHold": ["보류", "Hold", "保留"],
  "widget.agent.reviewReject": ["거절", "Reject", "却下"],
  "widget.agent.resourcesAria": ["에이전트가 만든 자료", "Documents from the agent", "エージェントが作成した資料"],
};
