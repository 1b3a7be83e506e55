// The interface languages, the stored choice and how a page picks its language.
export const LOCALES = ["ko", "en", "ja"] as const;
export type Locale = (typeof LOCALES)[number];
export const DEFAULT_LOCALE: Locale = "ko";
export const LOCALE_STORAGE_KEY = "teroa-locale";
export const LOCALE_CHANGE_EVENT = "teroa:locale-change";
const SESSION_STORAGE_KEY = "teroa-auth-session";

export function isLocale(value: unknown): value is Locale {
  return typeof value === "string" && (LOCALES as readonly string[]).includes(value);
}

// A choice outside the three falls back to the default, never to an unknown catalogue.
export function normalizeLocale(value: unknown): Locale {
  return isLocale(value) ? value : DEFAULT_LOCALE;
}

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readStoredLocale(): Locale | null {
  try {
    const stored = storage()?.getItem(LOCALE_STORAGE_KEY);
    return isLocale(stored) ? stored : null;
  } catch {
    return null;
  }
}

// Without storage the choice still applies to the current page; the caller keeps it in memory.
export function writeStoredLocale(locale: Locale): void {
  try {
    storage()?.setItem(LOCALE_STORAGE_KEY, locale);
  } catch {
    // A full or missing localStorage only loses the memory of the choice.
  }
}

function storedSessionLocale(): Locale | null {
  try {
    const raw = storage()?.getItem(SESSION_STORAGE_KEY);
    if (!raw) return null;
    const locale = (JSON.parse(raw) as { user?: { locale?: unknown } } | null)?.user?.locale;
    return isLocale(locale) ? locale : null;
  } catch {
    return null;
  }
}

// The first browser language whose primary subtag is Korean or Japanese decides; otherwise English.
export function localeFromBrowserLanguages(languages: readonly string[]): Locale {
  for (const language of languages) {
    const primary = language.toLowerCase().split(/[-_]/)[0];
    if (primary === "ko") return "ko";
    if (primary === "ja") return "ja";
  }
  return "en";
}

export interface LocaleSources {
  forced?: Locale;
  stored?: Locale | null;
  sessionLocale?: Locale | null;
  browserLanguages?: readonly string[] | null;
}

export function chooseLocale({ forced, stored, sessionLocale, browserLanguages }: LocaleSources): Locale {
  if (forced) return forced;
  if (stored) return stored;
  if (sessionLocale) return sessionLocale;
  if (browserLanguages) return localeFromBrowserLanguages(browserLanguages);
  return DEFAULT_LOCALE;
}

// The page's language from what this window can read; "ko" where there is no browser at all.
export function detectLocale(forced?: Locale): Locale {
  if (typeof window === "undefined" || typeof navigator === "undefined") return forced ?? DEFAULT_LOCALE;
  const languages = navigator.languages?.length ? navigator.languages : navigator.language ? [navigator.language] : [];
  return chooseLocale({ forced, stored: readStoredLocale(), sessionLocale: storedSessionLocale(), browserLanguages: languages });
}
