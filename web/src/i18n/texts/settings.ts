// The settings page: its tabs, the account, preferences, notifications and integrations tabs, and
// the privacy tab's consents.
import type { CatalogueRow } from "../catalogue-row";

export const settingsTexts: Record<string, CatalogueRow> = {
  "settings.tabs.label": ["설정 항목", "Settings sections", "設定項目"],
  "settings.nav.account": ["계정", "Account", "アカウント"],
  "settings.nav.preferences": ["환경설정", "Preferences", "環境設定"],
  "settings.nav.notifications": ["알림", "Notifications", "通知"],
  "settings.nav.integrations": ["연동", "Integrations", "連携"],
  "settings.nav.privacy": ["개인정보", "Privacy", "プライバシー"],
  "settings.loadFailed": ["설정을 불러오지 못했습니다.", "Could not load your settings.", "設定を読み込めませんでした。"],

  // account
  "settings.account.desc": ["이름과 언어, 로그인 상태를 관리합니다.", "Manage your name, language and sign-in.", "名前と言語、ログイン状態を管理します。"],
  "settings.account.name": ["이름", "Name", "名前"],
  "settings.account.email": ["이메일", "Email", "メール"],
  "settings.account.language": ["언어", "Language", "言語"],
  "settings.account.save": ["저장", "Save", "保存"],
  "settings.account.signOut": ["로그아웃", "Sign out", "ログアウト"],
  "settings.account.withdraw": ["회원 탈퇴", "Delete account", "退会"],
  "settings.account.withdrawBody": [
    "탈퇴하면 계정과 계정에 딸린 자료가 삭제되고 되돌릴 수 없습니다.",
    "Deleting your account removes it and its data for good.",
    "退会するとアカウントとその資料が削除され、元に戻せません。",
  ],
  "settings.account.withdrawConfirm": ["탈퇴 확인", "Confirm deletion", "退会を確認"],
  "settings.msg.profileSaved": ["프로필을 저장했습니다", "Profile saved", "プロフィールを保存しました"],
  "settings.msg.profileSaveFailed": ["프로필을 저장하지 못했습니다", "Could not save your profile", "プロフィールを保存できませんでした"],
  "settings.msg.withdrawFailed": ["회원 탈퇴를 처리하지 못했습니다", "Could not delete your account", "退会を処理できませんでした"],

  // preferences
  "settings.preferences.desc": ["앱을 열었을 때 처음 보여 줄 화면을 고릅니다.", "Choose what the app shows first when it opens.", "アプリを開いたときに最初に表示する画面を選びます。"],
  "settings.preferences.defaultHome": ["기본 홈", "Default home", "デフォルトのホーム"],
  "settings.preferences.homePersonal": ["개인 작업공간", "Personal workspace", "個人ワークスペース"],
  "settings.preferences.homeRoom": ["프로젝트룸", "Project room", "プロジェクトルーム"],
  "settings.preferences.defaultRoom": ["기본 프로젝트룸", "Default project room", "デフォルトのプロジェクトルーム"],
  "settings.preferences.noRoom": ["선택 안 함", "None", "選択しない"],
  "settings.msg.preferencesSaved": ["환경설정을 저장했습니다", "Preferences saved", "環境設定を保存しました"],
  "settings.msg.preferencesSaveFailed": ["환경설정을 저장하지 못했습니다", "Could not save preferences", "環境設定を保存できませんでした"],

  // notifications
  "settings.notifications.desc": ["받고 싶은 알림만 켜 두세요.", "Keep on only the notifications you want.", "受け取りたい通知だけをオンにしてください。"],
  "settings.notifications.agentEnabled": ["에이전트 제안", "Agent suggestions", "エージェントの提案"],
  "settings.notifications.capacityEnabled": ["저장 공간 알림", "Storage alerts", "ストレージの通知"],
  "settings.notifications.commentEnabled": ["댓글", "Comments", "コメント"],
  "settings.notifications.messageEnabled": ["메시지", "Messages", "メッセージ"],
  "settings.notifications.resourceVersionEnabled": ["자료 새 버전", "New resource versions", "資料の新しいバージョン"],
  "settings.msg.notificationsSaved": ["알림 설정을 저장했습니다", "Notification settings saved", "通知設定を保存しました"],
  "settings.msg.notificationsSaveFailed": ["알림 설정을 저장하지 못했습니다", "Could not save notification settings", "通知設定を保存できませんでした"],

  // integrations
  "settings.integrations.desc": ["외부 서비스와의 연결을 관리합니다.", "Manage connections to other services.", "外部サービスとの連携を管理します。"],
  "settings.integrations.google": ["Google 캘린더", "Google Calendar", "Google カレンダー"],
  "settings.integrations.connected": ["연결됨", "Connected", "接続済み"],
  "settings.integrations.notConnected": ["연결 안 됨", "Not connected", "未接続"],
  "settings.integrations.connect": ["연결", "Connect", "接続"],
  "settings.integrations.disconnect": ["연결 해제", "Disconnect", "接続を解除"],
  "settings.msg.googleConnected": ["Google 캘린더를 연결했습니다", "Google Calendar connected", "Google カレンダーを接続しました"],
  "settings.msg.googleConnectFailed": ["Google 캘린더를 연결하지 못했습니다", "Could not connect Google Calendar", "Google カレンダーを接続できませんでした"],
  "settings.msg.googleDisconnected": ["Google 캘린더 연결을 해제했습니다", "Google Calendar disconnected", "Google カレンダーの接続を解除しました"],
  "settings.msg.googleDisconnectFailed": ["Google 캘린더 연결을 해제하지 못했습니다", "Could not disconnect Google Calendar", "Google カレンダーの接続を解除できませんでした"],

  // privacy consents
  "settings.privacy.desc": ["기기 데이터 사용 동의를 관리합니다.", "Manage consent for on-device data use.", "端末データ利用の同意を管理します。"],
  "settings.privacy.folder.title": ["개인 폴더 동기화", "Personal folder sync", "個人フォルダ同期"],
  "settings.privacy.folder.desc": ["내가 선택한 로컬 폴더만 개인 자료로 색인해요.", "Only the local folders you choose are indexed as personal resources.", "選択したローカルフォルダだけを個人資料として索引します。"],
  "settings.privacy.activity.title": ["활성 앱과 창 제목", "Active app & window title", "アクティブなアプリとウィンドウ名"],
  "settings.privacy.activity.desc": ["동의하면 앱 이름과 창 제목과 머문 시간만 사용해요.", "With consent, only the app name, window title, and dwell time are used.", "同意した場合、アプリ名・ウィンドウ名・滞在時間のみ使用します。"],
  "settings.privacy.consented": ["동의됨", "Consented", "同意済み"],
  "settings.privacy.consentNeeded": ["동의 필요", "Consent needed", "同意が必要"],
  "settings.row.desktopOnlyNote": ["데스크톱 앱에서 켜고 끌 수 있어요.", "Turn this on or off in the desktop app", "デスクトップアプリでオン/オフできます"],
  "settings.privacy.guard": ["화면 전체 내용과 키보드 입력은 수집하지 않습니다.", "Full screen contents and keyboard input are not collected.", "画面全体の内容とキーボード入力は収集しません。"],
  "settings.msg.privacySaved": ["기기 권한 설정을 저장했습니다", "Device permission settings saved", "端末権限設定を保存しました"],
  "settings.msg.privacySaveFailed": ["기기 권한 설정을 저장하지 못했습니다", "Could not save device permission settings", "端末権限設定を保存できませんでした"],
};
