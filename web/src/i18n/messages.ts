// Looking up a text: the current language, then Korean, then the key itself. Each {name} whose name
// is among the given values is replaced; other placeholders stay as written. A text that counts
// something in a language with plural forms picks one by the number:
// "{count, plural, one {# alert} other {# alerts}}", "#" standing for the number.
import { catalogue } from "./catalogue";
import { DEFAULT_LOCALE, LOCALES, type Locale } from "./locale";

export type { Locale } from "./locale";
export type MessageValues = Record<string, string | number>;

const column: Record<Locale, number> = { ko: 0, en: 1, ja: 2 };
let current: Locale = DEFAULT_LOCALE;

// The page's current language for code outside components; the language provider keeps it.
export function setLocale(locale: Locale): void {
  current = locale;
}

export function getLocale(): Locale {
  return current;
}

// Texts a module registers for itself (the widget's), looked up before the catalogue.
const added: Record<Locale, Record<string, string>> = { ko: {}, en: {}, ja: {} };

export function addMessages(locale: Locale, entries: Record<string, string>): void {
  Object.assign(added[locale], entries);
}

export function hasMessage(locale: Locale, key: string): boolean {
  return Boolean(added[locale][key] || catalogue[key]?.[column[locale]]);
}

const PLURAL = /\{(\w+), plural,((?:\s*(?:=\d+|zero|one|two|few|many|other)\s*\{[^{}]*\})+)\s*\}/g;
const PLURAL_FORM = /(=\d+|zero|one|two|few|many|other)\s*\{([^{}]*)\}/g;
const pluralRules = new Map<Locale, Intl.PluralRules>();

function pluralFormsOf(locale: Locale, text: string, values: MessageValues): string {
  return text.replace(PLURAL, (whole, name: string, forms: string) => {
    if (!Object.prototype.hasOwnProperty.call(values, name)) return whole;
    const number = Number(values[name]);
    const chosen = new Map([...forms.matchAll(PLURAL_FORM)].map((form) => [form[1], form[2]]));
    if (!pluralRules.has(locale)) pluralRules.set(locale, new Intl.PluralRules(locale));
    const form = chosen.get(`=${number}`) ?? chosen.get(pluralRules.get(locale)!.select(number)) ?? chosen.get("other") ?? "";
    return form.replace(/#/g, String(values[name]));
  });
}

export function translateIn(locale: Locale, key: string, values: MessageValues = {}): string {
  const row = catalogue[key];
  const own = added[locale][key] || row?.[column[locale]];
  const text = own || added.ko[key] || row?.[column.ko] || key;
  return pluralFormsOf(own ? locale : "ko", text, values).replace(/\{(\w+)\}/g, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
  );
}

export function translate(key: string, values: MessageValues = {}): string {
  return translateIn(current, key, values);
}

export const t = translate;

export function catalogueKeys(): string[] {
  return Object.keys(catalogue);
}

export { LOCALES };
