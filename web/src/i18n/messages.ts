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
