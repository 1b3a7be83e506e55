// The introduction to the desktop widget: the shell's overlay window and the in-page tutorial.
import type { CatalogueRow } from "../catalogue";

export const onboardingTexts: Record<string, CatalogueRow> = {
  "onboarding.desktopOverlay.progress": ["{total}단계 중 {current}단계", "Step {current} of {total}", "ステップ {current}/{total}"],
  "onboarding.desktopOverlay.skip": ["건너뛰기", "Skip", "スキップ"],
  "onboarding.desktopOverlay.next": ["다음", "Next", "次へ"],
  "onboarding.desktopOverlay.done": ["시작하기", "Get started", "はじめる"],
  "onboarding.back": ["이전", "Back", "戻る"],
  "onboarding.desktopOverlay.welcome.title": ["테로아에 오신 것을 환영해요", "Welcome to Teroa", "Teroaへようこそ"],
  "onboarding.desktopOverlay.welcome.body": [
    "데스크톱 위젯으로 할 일, 일정, 메모와 대화를 작업 화면 위에서 바로 확인할 수 있어요.",
    "The desktop widget keeps your tasks, schedule, memos and chats right on top of your work.",
    "デスクトップウィジェットで、タスク・予定・メモ・会話を作業画面の上ですぐに確認できます。",
  ],
  "onboarding.desktopOverlay.bubble.title": ["버블, 늘 곁에 있는 작업 창", "Bubble, your always-visible anchor", "バブル、いつもそばにある作業ウィンドウ"],
  "onboarding.desktopOverlay.bubble.body": [
    "버블은 화면 위에 떠 있는 작은 창이에요. 지금 나타난 메뉴 버블을 눌러 보세요.",
    "A bubble is a small window that floats above your screen. Try the menu bubble that just appeared.",
    "バブルは画面の上に浮かぶ小さなウィンドウです。今表示されたメニューバブルを押してみてください。",
  ],
  "onboarding.desktopOverlay.bar.title": ["바, 접어 둔 버블이 모이는 곳", "Bar, where minimized bubbles gather", "バー、最小化したバブルが集まる場所"],
  "onboarding.desktopOverlay.bar.body": [
    "버블을 접으면 바에 칩으로 모여요. 칩 위에 마우스를 올리면 미리보기가, 누르면 버블이 다시 열려요.",
    "Minimized bubbles gather on the bar as chips. Hover a chip for a preview, click it to bring the bubble back.",
    "最小化したバブルはバーにチップとして集まります。チップにマウスを乗せるとプレビュー、押すとバブルが開きます。",
  ],
  "onboarding.desktopOverlay.room.title": [
    "개인 모드와 프로젝트룸 모드는 따로예요",
    "Personal and project room modes are separate",
    "個人モードとプロジェクトルームモードは別々です",
  ],
  "onboarding.desktopOverlay.room.body": [
    "메뉴에서 개인 작업과 프로젝트룸을 오갈 수 있어요. 버블마다 고른 범위의 내용만 보여요.",
    "Switch between your own work and a project room from the menu. Each bubble shows only the chosen scope.",
    "メニューから個人の作業とプロジェクトルームを切り替えられます。各バブルには選んだ範囲の内容だけが表示されます。",
  ],
  "onboarding.desktopOverlay.modes.title": ["기본, 반투명, 고스트", "Default, translucent, and ghost", "標準・半透明・ゴースト"],
  "onboarding.desktopOverlay.modes.body": [
    "버블은 세 가지 모습으로 둘 수 있어요. 고스트 모드에서는 버블 뒤의 화면을 그대로 클릭할 수 있어요.",
    "Bubbles come in three looks. In ghost mode you can click straight through to what lies behind.",
    "バブルは3つの表示にできます。ゴーストモードではバブルの後ろの画面をそのままクリックできます。",
  ],
  "onboarding.desktopOverlay.environment.title": ["작업 환경을 골라 주세요", "Choose your workspace setup", "作業環境を選んでください"],
  "onboarding.desktopOverlay.environment.body": [
    "로그인한 뒤 위젯이 어떻게 시작할지 정해요. 나중에 설정에서 바꿀 수 있어요.",
    "Pick how the widget starts after you sign in. You can change it later in settings.",
    "ログイン後にウィジェットをどう表示するか選びます。あとで設定から変更できます。",
  ],
  "onboarding.desktopOverlay.environment.aria": ["시작 화면 배치", "Start-up layout", "起動時の配置"],
  "onboarding.desktopOverlay.environment.bar.title": ["미니멀 바", "Minimal bar", "ミニマルバー"],
  "onboarding.desktopOverlay.environment.bar.body": [
    "바 하나만 띄우고, 필요할 때 버블을 열어요.",
    "Just the bar; open bubbles when you need them.",
    "バーだけを表示し、必要なときにバブルを開きます。",
  ],
  "onboarding.desktopOverlay.environment.board.title": ["위젯 보드", "Widget board", "ウィジェットボード"],
  "onboarding.desktopOverlay.environment.board.body": [
    "할 일, 에이전트, 일정, 타이머를 보드처럼 나란히 펼쳐요.",
    "To-do, agent, schedule and timer laid out side by side as a board.",
    "タスク・エージェント・予定・タイマーをボードのように並べます。",
  ],
  "onboarding.desktopOverlay.environment.cascade.title": ["카드 덱", "Card deck", "カードデッキ"],
  "onboarding.desktopOverlay.environment.cascade.body": [
    "할 일, 에이전트, 타이머를 카드처럼 겹쳐 놓아요.",
    "To-do, agent and timer stacked like a deck of cards.",
    "タスク・エージェント・タイマーをカードのように重ねます。",
  ],
  "onboarding.desktopOverlay.ready.title": ["준비가 끝났어요!", "You are ready!", "準備ができました!"],
  "onboarding.desktopOverlay.ready.body": [
    "이제 위젯과 함께 일을 시작해 보세요. 이 안내는 설정에서 다시 볼 수 있어요.",
    "Start working with the widget. You can replay this introduction from settings.",
    "ウィジェットと一緒に仕事を始めましょう。この案内は設定からもう一度見られます。",
  ],

  "widgetTutorial.aria": ["데스크톱 위젯 안내", "Desktop widget tutorial", "デスクトップウィジェットの案内"],
  "widgetTutorial.skip": ["건너뛰기", "Skip", "スキップ"],
  "widgetTutorial.prev": ["이전", "Previous", "前へ"],
  "widgetTutorial.next": ["다음", "Next", "次へ"],
  "widgetTutorial.done": ["완료", "Done", "完了"],
  "widgetTutorial.welcome.title": ["데스크톱 위젯을 소개할게요", "Meet the desktop widget", "デスクトップウィジェットのご紹介"],
  "widgetTutorial.welcome.body": [
    "데스크톱 앱에서는 할 일, 일정, 메모와 대화를 화면 위 위젯으로 바로 볼 수 있어요.",
    "In the desktop app, your tasks, schedule, memos and chats live in widgets on your screen.",
    "デスクトップアプリでは、タスク・予定・メモ・会話を画面上のウィジェットで確認できます。",
  ],
  "widgetTutorial.bubble.title": ["버블", "Bubbles", "バブル"],
  "widgetTutorial.bubble.body": [
    "버블은 화면 위에 떠 있는 작은 창이에요.",
    "A bubble is a small window floating above your work.",
    "バブルは作業画面の上に浮かぶ小さなウィンドウです。",
  ],
  "widgetTutorial.bar.title": ["바", "The bar", "バー"],
  "widgetTutorial.bar.body": [
    "접어 둔 버블은 바에 칩으로 모여요.",
    "Minimized bubbles gather on the bar as chips.",
    "最小化したバブルはバーにチップとして集まります。",
  ],
  "widgetTutorial.room.title": ["개인과 프로젝트룸", "Personal and project rooms", "個人とプロジェクトルーム"],
  "widgetTutorial.room.body": [
    "개인 작업과 프로젝트룸의 내용은 따로 보여요.",
    "Your own work and a project room's work are shown separately.",
    "個人の作業とプロジェクトルームの内容は別々に表示されます。",
  ],
  "widgetTutorial.modes.title": ["세 가지 모습", "Three looks", "3つの表示"],
  "widgetTutorial.modes.body": [
    "기본, 반투명, 고스트 중에서 고를 수 있어요.",
    "Choose default, translucent or ghost.",
    "標準・半透明・ゴーストから選べます。",
  ],
  "widgetTutorial.ready.title": ["시작해 볼까요?", "Ready to start?", "はじめましょう"],
  "widgetTutorial.ready.body": [
    "데스크톱 앱을 설치하면 위젯을 바로 쓸 수 있어요.",
    "Install the desktop app to use the widget right away.",
    "デスクトップアプリをインストールすると、すぐにウィジェットを使えます。",
  ],
};
