// The widget bar, its menu, the menu orb and the bar's message toasts.
import type { CatalogueRow } from "../catalogue-row";

export const widgetBarTexts: Record<string, CatalogueRow> = {
  "widget.kind.todo": ["할 일", "To-do", "タスク"],
  "widget.kind.chat": ["채팅", "Chat", "チャット"],
  "widget.kind.timer": ["타이머", "Timer", "タイマー"],
  "widget.kind.memo": ["메모", "Memo", "メモ"],
  "widget.kind.schedule": ["일정", "Schedule", "予定"],
  "widget.kind.agent": ["AI 에이전트", "AI agent", "AIエージェント"],
  "widget.kind.resource": ["자료", "Resources", "資料"],

  "widget.bar.todaySchedule": ["오늘 일정 {count}", "Today's schedule {count}", "今日の予定 {count}"],
  "widget.bar.notificationPopAria": ["새 알림 보기", "Show the new notification", "新しい通知を見る"],
  "widget.bar.previewAria": ["미리보기", "Preview", "プレビュー"],
  "widget.timer.count": ["타이머 {value}", "Timer {value}", "タイマー {value}"],
  "widget.todo.remainSummary": ["남은 일 {open} · 완료 {done}", "{open} open · {done} done", "残り {open} · 完了 {done}"],
  "widget.todo.tabMine": ["내 할 일", "My tasks", "自分のタスク"],

  "widget.menu.openAria": ["테로아 메뉴 열기", "Open Teroa menu", "Teroaメニューを開く"],
  "widget.menu.todayUsage": [
    "오늘 버블 {open}번 열고 {interaction}번 사용",
    "Bubbles today, {open, plural, one {# open} other {# opens}}, {interaction, plural, one {# action} other {# actions}}",
    "今日のバブル: {open}回表示、{interaction}回操作",
  ],
  "widget.menu.contextRoom": ["프로젝트룸", "Project room", "プロジェクトルーム"],
  "widget.menu.contextPersonal": ["개인", "Personal", "個人"],
  "widget.menu.switchToPersonal": ["개인 모드로 전환", "Switch to personal", "個人モードに切り替え"],
  "widget.menu.switchToRoom": ["프로젝트룸으로 전환", "Switch to project room", "プロジェクトルームに切り替え"],
  "widget.menu.bubbles": ["버블 열기", "Bubbles", "バブル"],
  "widget.menu.roomNeeded": ["룸 필요", "Needs room", "ルームが必要"],
  "widget.menu.scopeRoom": ["룸", "Room", "ルーム"],
  "widget.menu.arrange": ["정렬", "Arrange", "整列"],
  "widget.menu.arrangeBoard": ["보드", "Board", "ボード"],
  "widget.menu.arrangeGrid": ["격자", "Grid", "グリッド"],
  "widget.menu.arrangeColumn": ["세로", "Column", "縦並び"],
  "widget.menu.arrangeRow": ["가로", "Row", "横並び"],
  "widget.menu.arrangeCascade": ["계단식", "Cascade", "重ねて表示"],
  "widget.menu.moveMonitor": ["모니터 이동", "Move to monitor", "モニターを移動"],
  "widget.menu.moveMonitorPlaceholder": ["모니터 선택", "Choose a monitor", "モニターを選択"],
  "widget.menu.monitorItem": ["모니터 {index}", "Monitor {index}", "モニター {index}"],
  "widget.menu.monitorPrimary": ["주 모니터", "primary", "メイン"],
  "widget.menu.openMainApp": ["테로아 열기", "Open Teroa", "Teroaを開く"],
  "widget.menu.openSettings": ["설정", "Settings", "設定"],
  "widget.menu.quit": ["테로아 종료", "Quit Teroa", "Teroaを終了"],

  "widget.agent.orbOpenAria": ["AI 에이전트 열기", "Open AI agent", "AIエージェントを開く"],
  "widget.agent.orbUnreadAria": [
    "AI 에이전트 열기, 읽지 않은 답변 {count}개",
    "Open AI agent, {count, plural, one {# unread reply} other {# unread replies}}",
    "AIエージェントを開く、未読の返信 {count}件",
  ],

  "layout.messageToast.viewDetail": ["자세히 보기", "View details", "詳細を見る"],
  "layout.messageToast.dismiss": ["알림 닫기", "Dismiss", "閉じる"],
};
