// Texts of the background loops: activity records, the capture loop's status and the managed folders.
import type { CatalogueRow } from "../catalogue-row";

export const loopsTexts: Record<string, CatalogueRow> = {
  "local.activity.recorded": ["현재 활동을 서버에 기록했습니다.", "Recorded the current activity to the server.", "現在のアクティビティをサーバーに記録しました。"],
  "local.activity.noResend": [
    "서버에 다시 보낼 활동 기록이 없습니다.",
    "There are no activity records to resend to the server.",
    "サーバーに再送するアクティビティ記録はありません。",
  ],
  "local.activity.resent": [
    "활동 기록 {count}건을 서버에 다시 반영했습니다.",
    "Re-synced {count, plural, one {# activity record} other {# activity records}} to the server.",
    "アクティビティ記録{count}件をサーバーに再反映しました。",
  ],
  "activity.detection.autoCapture.captureFailedMessage": [
    "활성 앱을 읽기 전에 자동 캡처가 실패했습니다.",
    "Auto capture failed before reading the active app.",
    "アクティブアプリを読み取る前に自動キャプチャが失敗しました。",
  ],
  "activity.detection.autoCapture.flushFailedMessage": [
    "로컬 활동 버퍼를 동기화하기 전에 자동 캡처 정리가 실패했습니다.",
    "Auto capture cleanup failed before syncing the local activity buffer.",
    "ローカルアクティビティバッファを同期する前に自動キャプチャの整理が失敗しました。",
  ],
  "activity.detection.autoCapture.nativeConsentFailedMessage": [
    "데스크톱 앱에 활동 감지 동의 상태를 반영하지 못했습니다.",
    "Could not mirror activity consent to the desktop app.",
    "デスクトップアプリにアクティビティ検知の同意状態を反映できませんでした。",
  ],
  "local.folder.noChanges": [
    "서버에 보낼 로컬 파일 변경분이 없습니다.",
    "There are no local file changes to send to the server.",
    "サーバーに送信するローカルファイル変更はありません。",
  ],
  "local.folder.cleanupPathMissing": [
    "폴더 경로가 비어 있어 이 폴더의 서버 자료를 정리할 수 없습니다.",
    "The folder path is empty, so this folder's server files cannot be cleaned up.",
    "フォルダのパスが空のため、このフォルダのサーバー資料を整理できません。",
  ],
  "local.folder.consentNotSaved": [
    "관리 폴더 동의를 저장하지 못해 이 폴더는 아직 동기화하지 않습니다.",
    "The managed-folder consent could not be saved, so this folder is not synced yet.",
    "管理フォルダの同意を保存できなかったため、このフォルダはまだ同期しません。",
  ],
};
