// The bar and the menu window follow the chosen language: the widget page has no language frame of
// its own, so these surfaces set the page's language before they render and again when another
// window changes the choice.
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
