// The pages' texts: one row per dotted key, in Korean, English and Japanese. Korean is written
// first and is the fallback for a text missing in another language.
export type CatalogueRow = readonly [ko: string, en: string, ja: string];

export const catalogue: Record<string, CatalogueRow> = {
  // common
  "common.loading": ["불러오는 중", "Loading", "読み込み中"],
  "common.login": ["로그인", "Log in", "ログイン"],
  "common.retry": ["다시 시도", "Try again", "再試行"],
  "common.home": ["홈으로", "Go home", "ホームへ"],
  "common.close": ["닫기", "Close", "閉じる"],
  "common.cancel": ["취소", "Cancel", "キャンセル"],
  "common.empty": ["-", "-", "-"],

  // navigation
  "nav.main": ["주 메뉴", "Main menu", "メインメニュー"],
  "nav.home": ["홈", "Home", "ホーム"],
  "nav.calendar": ["캘린더", "Calendar", "カレンダー"],
  "nav.projectRooms": ["프로젝트룸", "Project rooms", "プロジェクトルーム"],
  "nav.resources": ["자료", "Resources", "資料"],
  "nav.chat": ["채팅", "Chat", "チャット"],
  "nav.candidates": ["AI 제안함", "AI inbox", "AI提案箱"],
  "nav.settings": ["설정", "Settings", "設定"],

  // the member application's frame
  "layout.sidebar.personal": ["내 작업공간", "My workspace", "マイワークスペース"],
  "layout.gate.redirecting": [
    "로그인이 필요합니다. 로그인 화면으로 이동하는 중…",
    "Sign-in required. Redirecting to login…",
    "ログインが必要です。ログイン画面へ移動しています…",
  ],
  "layout.offline.title": ["서버에 연결할 수 없습니다", "Can't reach the server", "サーバーに接続できません"],
  "layout.offline.body": [
    "네트워크 상태를 확인한 뒤 다시 시도해 주세요. 마지막으로 불러온 내용은 그대로 둡니다.",
    "Check your connection and try again. What was loaded last stays on screen.",
    "ネットワークを確認してからもう一度お試しください。最後に読み込んだ内容はそのまま表示されます。",
  ],
  "layout.project.current": ["현재 프로젝트룸", "Current project room", "現在のプロジェクトルーム"],
  "layout.project.inProgress": ["진행 중", "In progress", "進行中"],
  "layout.project.waiting": ["대기 중", "Waiting", "待機中"],
  "layout.project.selectRoom": ["프로젝트룸 선택", "Choose a project room", "プロジェクトルームを選択"],
  "layout.project.notSelected": ["선택된 프로젝트룸 없음", "No project room chosen", "プロジェクトルーム未選択"],
  "layout.user.loggedIn": ["로그인됨", "Signed in", "ログイン中"],
  "layout.user.serverWaiting": ["서버 응답 대기 중", "Waiting for the server", "サーバーの応答待ち"],
  "layout.profile.open": ["프로필 메뉴", "Profile menu", "プロフィールメニュー"],
  "layout.profile.language": ["언어", "Language", "言語"],
  "layout.profile.theme": ["화면 테마", "Theme", "テーマ"],
  "layout.profile.settings": ["설정 열기", "Open settings", "設定を開く"],
  "layout.profile.signOut": ["로그아웃", "Sign out", "ログアウト"],
  "layout.notifications.open": [
    "알림 {count}개",
    "Notifications, {count} new",
    "通知 {count}件",
  ],
  "layout.notifications.title": ["알림", "Notifications", "通知"],
  "layout.notifications.empty": ["새 알림이 없습니다.", "No new notifications.", "新しい通知はありません。"],
  "layout.notifications.markAllRead": ["모두 읽음", "Mark all read", "すべて既読"],
  "layout.notifications.archiveAll": ["모두 보관", "Archive all", "すべてアーカイブ"],
  "layout.notifications.markRead": ["읽음으로 표시", "Mark read", "既読にする"],
  "layout.notifications.archive": ["보관", "Archive", "アーカイブ"],
  "layout.notifications.showDetail": ["자세히", "Details", "詳細"],
  "layout.notifications.hideDetail": ["접기", "Hide details", "詳細を閉じる"],
  "layout.notifications.openItem": ["열기", "Open", "開く"],
  "layout.notifications.unread": ["읽지 않음", "Unread", "未読"],
  "layout.notifications.field.title": ["제목", "Title", "タイトル"],
  "layout.notifications.field.body": ["내용", "Message", "内容"],
  "layout.notifications.field.sourceType": ["종류", "Kind", "種類"],
  "layout.notifications.field.sourceId": ["대상", "Target", "対象"],
  "layout.notifications.field.createdAt": ["받은 시각", "Received", "受信日時"],
  "layout.notifications.field.readAt": ["읽은 시각", "Read", "既読日時"],
  "layout.invitations.title": ["프로젝트룸 초대", "Project room invitations", "プロジェクトルームへの招待"],
  "layout.invitations.item": [
    "{inviter}님이 {room}에 초대했습니다.",
    "{inviter} invited you to {room}.",
    "{inviter}さんが{room}に招待しました。",
  ],
  "layout.invitations.accept": ["수락", "Accept", "承認"],
  "layout.switcher.title": ["프로젝트룸", "Project rooms", "プロジェクトルーム"],
  "layout.switcher.empty": [
    "아직 참여 중인 프로젝트룸이 없습니다.",
    "You aren't in any project room yet.",
    "参加中のプロジェクトルームはまだありません。",
  ],
  "layout.switcher.create": ["새 프로젝트룸", "New project room", "新しいプロジェクトルーム"],
  "layout.switcher.backToList": ["목록으로", "Back to the list", "一覧に戻る"],
  "layout.switcher.name": ["프로젝트룸 이름", "Room name", "ルーム名"],
  "layout.switcher.nameRequired": ["이름을 입력해 주세요.", "Enter a name.", "名前を入力してください。"],
  "layout.switcher.clientName": ["고객사 (선택)", "Client (optional)", "取引先(任意)"],
  "layout.switcher.files": [
    "계약서·요구사항 문서 (선택)",
    "Contract and requirement documents (optional)",
    "契約書・要件ドキュメント(任意)",
  ],
  "layout.switcher.submit": ["만들기", "Create", "作成"],
  "layout.switcher.creating": ["만드는 중…", "Creating…", "作成中…"],
  "layout.switcher.createFailed": [
    "프로젝트룸을 만들지 못했습니다. 잠시 후 다시 시도해 주세요.",
    "The project room couldn't be created. Try again in a moment.",
    "プロジェクトルームを作成できませんでした。しばらくしてからもう一度お試しください。",
  ],
  "layout.call.open": ["통화 화면으로", "Go to the call", "通話画面へ"],

  // theme
  "theme.label": ["테마", "Theme", "テーマ"],
  "theme.light": ["밝게", "Light", "ライト"],
  "theme.dark": ["어둡게", "Dark", "ダーク"],
  "theme.system": ["시스템 설정", "System", "システム設定"],

  // error pages
  "ui.notFound.title": ["페이지를 찾을 수 없습니다", "Page not found", "ページが見つかりません"],
  "ui.notFound.body": [
    "주소가 바뀌었거나 없는 페이지입니다.",
    "The address has changed or the page doesn't exist.",
    "アドレスが変わったか、存在しないページです。",
  ],
  "ui.error.title": ["화면을 표시하지 못했습니다", "This page couldn't be shown", "画面を表示できませんでした"],
  "ui.error.body": [
    "일시적인 문제일 수 있습니다. 다시 시도하거나 홈으로 돌아가 주세요.",
    "It may be a passing problem. Try again or go back home.",
    "一時的な問題の可能性があります。再試行するか、ホームに戻ってください。",
  ],
  "ui.error.digest": ["오류 코드: {digest}", "Error code: {digest}", "エラーコード: {digest}"],

  // local adapters
  "local.adapter.requiresTauri": [
    "데스크톱 앱이 아닐 때는 로컬 저장소와 개인 폴더 기능을 사용할 수 없습니다.",
    "Local storage and personal folder features are unavailable outside the desktop app.",
    "デスクトップアプリ以外では、ローカル保存と個人フォルダーの機能は使えません。",
  ],
  "local.adapter.unknownError": [
    "알 수 없는 데스크톱 앱 오류가 발생했습니다.",
    "An unknown desktop app error occurred.",
    "デスクトップアプリで不明なエラーが発生しました。",
  ],
  "local.folder.consentRequired": [
    "개인 관리 폴더는 사용자가 동의한 뒤에만 감시하거나 서버에 반영할 수 있습니다.",
    "Personal managed folders can only be watched or reflected to the server after the user consents.",
    "個人の管理フォルダーは、ユーザーが同意した後でのみ監視やサーバーへの反映ができます。",
  ],
  "local.folder.personalOnly": [
    "개인 로컬 폴더는 개인 자료 전용입니다. 프로젝트룸 공용 자료는 서버 업로드 흐름으로 연결해야 합니다.",
    "Personal local folders are for personal resources only. Project-room shared resources must go through the server upload flow.",
    "個人のローカルフォルダーは個人資料専用です。プロジェクトルームの共有資料はサーバーへのアップロードで追加してください。",
  ],
  "local.activity.consentRequired": [
    "활동 감지는 사용자가 동의한 뒤에만 읽을 수 있습니다.",
    "Activity detection can only be read after the user consents.",
    "アクティビティ検出は、ユーザーが同意した後でのみ読み取れます。",
  ],
  "local.activity.noNewDwell": [
    "활동 감지는 켜져 있지만 이번 주기에 새로 기록할 체류 시간이 없습니다.",
    "Activity detection is on, but there is no new dwell time to record this cycle.",
    "アクティビティ検出はオンですが、今回の周期に記録する新しい滞在時間はありません。",
  ],
};
