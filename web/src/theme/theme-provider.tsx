// The theme of a page's components: the stored choice, followed across this page's providers and
// other windows, and the system preference while the choice is "system".
import { createContext, type ComponentChildren } from "preact";
import { useCallback, useContext, useEffect, useMemo, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import {
  readStoredTheme,
  resolveTheme,
  systemPrefersDark,
  THEME_STORAGE_KEY,
  THEMES,
  watchSystemTheme,
  writeStoredTheme,
  type ResolvedTheme,
  type Theme,
} from "./theme";

export interface ThemeState {
  theme: Theme;
  resolvedTheme: ResolvedTheme;
  setTheme: (theme: Theme) => void;
}

const THEME_CHANGE_EVENT = "teroa:theme-change";
const themeLabelKeys: Record<Theme, string> = { light: "theme.light", dark: "theme.dark", system: "theme.system" };
const ThemeContext = createContext<ThemeState | null>(null);
let chosenInPage: Theme | null = null;

function pageTheme(): Theme {
  return chosenInPage ?? readStoredTheme();
}

export function chooseTheme(theme: Theme): void {
  chosenInPage = theme;
  writeStoredTheme(theme);
  window.dispatchEvent(new Event(THEME_CHANGE_EVENT));
}

export function ThemeProvider({ children }: { children?: ComponentChildren }) {
  const [theme, setThemeState] = useState<Theme>(pageTheme);
  const [prefersDark, setPrefersDark] = useState(systemPrefersDark);

  useEffect(() => {
    const follow = () => setThemeState(pageTheme());
    const onStorage = (event: StorageEvent) => {
      if (event.key !== THEME_STORAGE_KEY && event.key !== null) return;
      chosenInPage = null;
      follow();
    };
    window.addEventListener(THEME_CHANGE_EVENT, follow);
    window.addEventListener("storage", onStorage);
    const stopWatching = watchSystemTheme(() => setPrefersDark(systemPrefersDark()));
    return () => {
      window.removeEventListener(THEME_CHANGE_EVENT, follow);
      window.removeEventListener("storage", onStorage);
      stopWatching();
    };
  }, []);

  const resolvedTheme = resolveTheme(theme, prefersDark);
  useEffect(() => {
    document.documentElement.setAttribute("data-theme", resolvedTheme);
  }, [resolvedTheme]);

  const setTheme = useCallback((next: Theme) => chooseTheme(next), []);
  const value = useMemo(() => ({ theme, resolvedTheme, setTheme }), [theme, resolvedTheme, setTheme]);
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const given = useContext(ThemeContext);
  if (given) return given;
  const theme = pageTheme();
  return { theme, resolvedTheme: resolveTheme(theme, systemPrefersDark()), setTheme: chooseTheme };
}

export function ThemeToggle() {
  const { theme, setTheme } = useTheme();
  const { t } = useI18n();
  return (
    <div class="choice-group" role="radiogroup" aria-label={t("theme.label")}>
      {THEMES.map((option) => (
        <button
          type="button"
          role="radio"
          aria-checked={theme === option}
          class={theme === option ? "choice is-chosen" : "choice"}
          onClick={() => setTheme(option)}
        >
          {t(themeLabelKeys[option])}
        </button>
      ))}
    </div>
  );
}
