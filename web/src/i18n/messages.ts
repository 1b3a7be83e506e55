// The pages' texts by dotted key. Korean is the default and the fallback for a missing text.
export type Locale = "ko" | "en" | "ja";

const catalogue: Record<Locale, Record<string, string>> = {
  ko: {
    "local.adapter.requiresTauri": "데스크톱 앱이 아닐 때는 로컬 저장소와 개인 폴더 기능을 사용할 수 없습니다.",
    "local.adapter.unknownError": "알 수 없는 데스크톱 앱 오류가 발생했습니다.",
    "local.folder.consentRequired": "개인 관리 폴더는 사용자가 동의한 뒤에만 감시하거나 서버에 반영할 수 있습니다.",
    "local.folder.personalOnly":
      "개인 로컬 폴더는 개인 자료 전용입니다. 프로젝트룸 공용 자료는 서버 업로드 흐름으로 연결해야 합니다.",
    "local.activity.consentRequired": "활동 감지는 사용자가 동의한 뒤에만 읽을 수 있습니다.",
    "local.activity.noNewDwell": "활동 감지는 켜져 있지만 이번 주기에 새로 기록할 체류 시간이 없습니다.",
    "common.loading": "불러오는 중",
    "auth.panel.googleLogin": "구글로 로그인",
    "auth.panel.googleRedirecting": "구글로 이동 중",
    "auth.panel.errorConfig": "구글 로그인 설정을 확인하고 있습니다. 잠시 뒤 다시 시도해 주세요.",
    "auth.panel.errorStart": "로그인 시작에 실패했습니다. 잠시 뒤 다시 시도하세요.",
    "auth.panel.sessionNotice": "이미 {name}님으로 로그인되어 있어요",
    "auth.panel.sessionOpenApp": "앱으로 이동",
    "auth.callback.noCode": "구글에서 로그인 코드를 받지 못했습니다.",
    "auth.callback.failedStatus": "로그인을 마치지 못했습니다.",
    "auth.callback.stateMismatch": "이 로그인 요청은 이 창에서 시작되지 않았습니다. 다시 로그인해 주세요.",
    "auth.callback.redirecting": "로그인되었습니다. 앱으로 이동합니다.",
    "auth.callback.failedRetry": "로그인에 실패했습니다. 다시 시도해 주세요.",
    "auth.callback.backToLogin": "로그인 페이지로",
    "notification.job.analyzeResource": "자료 분석이 완료되었습니다",
    "notification.job.analyzeResourceFailed": "자료 분석에 실패했습니다",
    "notification.job.generateWbs": "WBS 초안이 준비되었습니다",
    "notification.job.generateTasks": "할 일 후보가 준비되었습니다",
    "notification.job.generateRequirements": "요구사항 정리가 완료되었습니다",
    "notification.job.reviewContract": "계약 문서 검토가 완료되었습니다",
    "notification.job.generateQuestions": "확인 질문이 준비되었습니다",
    "notification.job.dailySummary": "하루 정리가 준비되었습니다",
    "notification.job.documentDraft": "문서 초안이 준비되었습니다",
    "notification.job.doneTitle": "AI 작업이 완료되었습니다",
    "notification.job.failedTitle": "AI 작업에 실패했습니다",
    "notification.job.analyzeResourceTarget": "분석한 자료: {title}",
    "notification.job.resourceTarget": "자료: {title}",
    "notification.job.failedBody": "자세한 내용을 확인하세요.",
    "notification.job.doneBody": "결과를 확인하세요.",
    "notification.type.friendRequest": "친구 요청이 도착했습니다",
    "notification.type.friendAccepted": "친구 요청이 수락되었습니다",
    "notification.type.roomInvite": "프로젝트룸 초대",
    "notification.type.chatInvite": "그룹 채팅 초대",
    "notification.type.directChat": "새 대화",
    "notification.type.comment": "새 댓글",
    "notification.type.resource": "자료 알림",
    "notification.target.person": "사용자: {name}",
    "notification.target.projectRoom": "프로젝트룸: {name}",
    "notification.target.chatRoom": "채팅방: {name}",
  },
  en: {
    "local.adapter.requiresTauri": "Local storage and personal folder features are unavailable outside the desktop app.",
    "local.adapter.unknownError": "An unknown desktop app error occurred.",
    "local.folder.consentRequired":
      "Personal managed folders can only be watched or reflected to the server after the user consents.",
    "local.folder.personalOnly":
      "Personal local folders are for personal resources only. Project-room shared resources must go through the server upload flow.",
    "local.activity.consentRequired": "Activity detection can only be read after the user consents.",
    "local.activity.noNewDwell": "Activity detection is on, but there is no new dwell time to record this cycle.",
    "common.loading": "Loading",
    "auth.panel.googleLogin": "Log in with Google",
    "auth.panel.googleRedirecting": "Redirecting to Google",
    "auth.panel.errorConfig": "We're checking the Google sign-in settings. Please try again shortly.",
    "auth.panel.errorStart": "Failed to start sign-in. Please try again shortly.",
    "auth.panel.sessionNotice": "You're already signed in as {name}",
    "auth.panel.sessionOpenApp": "Open the app",
    "auth.callback.noCode": "No sign-in code was returned from Google.",
    "auth.callback.failedStatus": "Sign-in could not be completed.",
    "auth.callback.stateMismatch": "This sign-in was not started in this window. Please sign in again.",
    "auth.callback.redirecting": "Signed in. Taking you to the app.",
    "auth.callback.failedRetry": "Sign-in failed. Please try again.",
    "auth.callback.backToLogin": "Back to sign-in",
    "notification.job.analyzeResource": "Material analysis is complete",
    "notification.job.analyzeResourceFailed": "Material analysis failed",
    "notification.job.generateWbs": "A WBS draft is ready",
    "notification.job.generateTasks": "Task candidates are ready",
    "notification.job.generateRequirements": "Requirements are ready",
    "notification.job.reviewContract": "The contract review is complete",
    "notification.job.generateQuestions": "Questions are ready",
    "notification.job.dailySummary": "Your daily summary is ready",
    "notification.job.documentDraft": "A document draft is ready",
    "notification.job.doneTitle": "An AI task finished",
    "notification.job.failedTitle": "An AI task failed",
    "notification.job.analyzeResourceTarget": "Analyzed resource: {title}",
    "notification.job.resourceTarget": "Resource: {title}",
    "notification.job.failedBody": "Check the details.",
    "notification.job.doneBody": "Check the result.",
    "notification.type.friendRequest": "Friend request received",
    "notification.type.friendAccepted": "Friend request accepted",
    "notification.type.roomInvite": "Project room invitation",
    "notification.type.chatInvite": "Group chat invitation",
    "notification.type.directChat": "New conversation",
    "notification.type.comment": "New comment",
    "notification.type.resource": "Resource update",
    "notification.target.person": "User: {name}",
    "notification.target.projectRoom": "Project room: {name}",
    "notification.target.chatRoom": "Chat room: {name}",
  },
  ja: {},
};

let current: Locale = "ko";

// A subsystem's own texts, added to the catalogue when its module loads.
export function addMessages(locale: Locale, entries: Record<string, string>): void {
  Object.assign(catalogue[locale], entries);
}

export function setLocale(locale: Locale): void {
  current = locale;
}

export function getLocale(): Locale {
  return current;
}

export function t(key: string, values: Record<string, string | number> = {}): string {
  const text = catalogue[current][key] ?? catalogue.ko[key] ?? key;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (name in values ? String(values[name]) : whole));
}
