// The language of a page's components. Choosing a language stores it, switches every provider of
// this page and announces it; other windows follow through the storage event.
import { createContext, type ComponentChildren } from "preact";
import { useCallback, useContext, useEffect, useLayoutEffect, useMemo, useState } from "preact/hooks";
import {
  detectLocale,
  LOCALE_CHANGE_EVENT,
  LOCALE_STORAGE_KEY,
  normalizeLocale,
  writeStoredLocale,
  type Locale,
} from "./locale";
import { getLocale, setLocale as setCurrentLocale, translateIn, type MessageValues } from "./messages";

export interface I18n {
  locale: Locale;
  setLocale: (locale: string) => void;
  t: (key: string, values?: MessageValues) => string;
}

const I18nContext = createContext<I18n | null>(null);

// Chosen but perhaps not storable: the page keeps the choice until it is reloaded.
let chosenInPage: Locale | null = null;

export function chooseLocaleForPage(value: string): Locale {
  const locale = normalizeLocale(value);
  chosenInPage = locale;
  writeStoredLocale(locale);
  setCurrentLocale(locale);
  window.dispatchEvent(new Event(LOCALE_CHANGE_EVENT));
  return locale;
}

function pageLocale(forced?: Locale): Locale {
  return forced ?? chosenInPage ?? detectLocale();
}

export function I18nProvider({ forcedLocale, children }: { forcedLocale?: Locale; children?: ComponentChildren }) {
  const [locale, setLocaleState] = useState<Locale>(() => pageLocale(forcedLocale));

  useEffect(() => {
    const follow = () => setLocaleState(pageLocale(forcedLocale));
    const onStorage = (event: StorageEvent) => {
      if (event.key !== LOCALE_STORAGE_KEY && event.key !== null) return;
      chosenInPage = null;
      follow();
    };
    follow();
    window.addEventListener(LOCALE_CHANGE_EVENT, follow);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(LOCALE_CHANGE_EVENT, follow);
      window.removeEventListener("storage", onStorage);
    };
  }, [forcedLocale]);

  // Before the first paint: the page's styles and the shell (which hands the language to the web
  // engine) read the root's lang, and would otherwise see the document's default for a moment.
  useLayoutEffect(() => {
    setCurrentLocale(locale);
    document.documentElement.lang = locale;
  }, [locale]);

  const setLocale = useCallback((value: string) => void chooseLocaleForPage(value), []);
  const value = useMemo<I18n>(
    () => ({ locale, setLocale, t: (key, values) => translateIn(locale, key, values) }),
    [locale, setLocale],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

// Outside a provider the module's current language serves, so that a lone component still reads.
export function useI18n(): I18n {
  const given = useContext(I18nContext);
  if (given) return given;
  const locale = getLocale();
  return { locale, setLocale: (value) => void chooseLocaleForPage(value), t: (key, values) => translateIn(locale, key, values) };
}
