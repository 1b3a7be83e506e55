// The theme choice and the resolved theme written to the root element's data-theme.
export const THEMES = ["light", "dark", "system"] as const;
export type Theme = (typeof THEMES)[number];
export type ResolvedTheme = "light" | "dark";
export const THEME_STORAGE_KEY = "teroa-theme";
export const DEFAULT_THEME: Theme = "system";

export function isTheme(value: unknown): value is Theme {
  return typeof value === "string" && (THEMES as readonly string[]).includes(value);
}

export function readStoredTheme(): Theme {
  try {
    const stored = window.localStorage.getItem(THEME_STORAGE_KEY);
    return isTheme(stored) ? stored : DEFAULT_THEME;
  } catch {
    return DEFAULT_THEME;
  }
}

export function writeStoredTheme(theme: Theme): void {
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, theme);
  } catch {
    // Without storage the choice lives only in this page.
  }
}

const darkQuery = "(prefers-color-scheme: dark)";

export function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(darkQuery).matches;
}

export function resolveTheme(theme: Theme, prefersDark: boolean): ResolvedTheme {
  if (theme === "system") return prefersDark ? "dark" : "light";
  return theme;
}

// Calls back whenever the system's dark-colour preference changes.
export function watchSystemTheme(onChange: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(darkQuery);
  query.addEventListener?.("change", onChange);
  return () => query.removeEventListener?.("change", onChange);
}

// While a page forces the light theme (the landing page), anything else writing the attribute is
// undone; leaving restores what was there before.
export function forceLightTheme(): () => void {
  const root = document.documentElement;
  const previous = root.getAttribute("data-theme");
  root.setAttribute("data-theme", "light");
  const observer = new MutationObserver(() => {
    if (root.getAttribute("data-theme") !== "light") root.setAttribute("data-theme", "light");
  });
  observer.observe(root, { attributes: true, attributeFilter: ["data-theme"] });
  return () => {
    observer.disconnect();
    if (previous === null) root.removeAttribute("data-theme");
    else root.setAttribute("data-theme", previous);
  };
}
