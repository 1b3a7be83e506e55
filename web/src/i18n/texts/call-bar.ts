// Texts of the frame's call bar and message toasts.
import type { CatalogueRow } from "../catalogue-row";

export const callBarTexts: Record<string, CatalogueRow> = {
  "layout.callBar.label": ["진행 중인 통화", "Call in progress", "通話中"],
  "layout.callBar.starting": ["통화를 연결하는 중…", "Connecting the call…", "通話を接続しています…"],
  "layout.callBar.withPerson": ["{name}님과 통화 중", "On a call with {name}", "{name}さんと通話中"],
  "layout.callBar.roomCall": ["프로젝트룸 통화 중", "Project room call", "プロジェクトルームで通話中"],
  "layout.callBar.call": ["통화 중", "On a call", "通話中"],
  "layout.callBar.micOn": ["마이크 켜짐", "Microphone on", "マイクオン"],
  "layout.callBar.micMuted": ["마이크 꺼짐", "Microphone muted", "マイクオフ"],
  "layout.callBar.speaking": ["말하는 중", "Speaking", "発話中"],
  "layout.callBar.open": ["통화로 가기", "Go to the call", "通話へ"],
  "layout.toast.label": ["새 알림", "New notifications", "新しい通知"],
  "layout.toast.dismiss": ["알림 닫기: {title}", "Dismiss: {title}", "通知を閉じる: {title}"],
};
