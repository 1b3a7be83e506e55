// Every widget window follows the language chosen in the app (shared with the main window through
// the origin's storage): the widget page has no language frame of its own, so it sets the page's
// language before its surfaces render, and again when this or another window changes the choice.
import { useEffect, useState } from "preact/hooks";
import { detectLocale, LOCALE_CHANGE_EVENT, LOCALE_STORAGE_KEY, type Locale } from "@/i18n/locale";
import { setLocale } from "@/i18n/messages";

function apply(): Locale {
  const locale = detectLocale();
  setLocale(locale);
  document.documentElement.lang = locale;
  return locale;
}

export function useFollowedLocale(): Locale {
  const [locale, setState] = useState(apply);
  useEffect(() => {
    const follow = () => setState(apply());
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === LOCALE_STORAGE_KEY) follow();
    };
    window.addEventListener(LOCALE_CHANGE_EVENT, follow);
    window.addEventListener("storage", onStorage);
    return () => {
      window.removeEventListener(LOCALE_CHANGE_EVENT, follow);
      window.removeEventListener("storage", onStorage);
    };
  }, []);
  return locale;
}
