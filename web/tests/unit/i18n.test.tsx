import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/preact";
import { catalogue } from "@/i18n/catalogue";
import { I18nProvider, useI18n } from "@/i18n/i18n-provider";
import { chooseLocale, detectLocale, LOCALE_CHANGE_EVENT, normalizeLocale, readStoredLocale } from "@/i18n/locale";
import { hasMessage, setLocale, translate, translateIn } from "@/i18n/messages";

beforeEach(() => {
  window.localStorage.clear();
  setLocale("ko");
});
afterEach(() => cleanup());

describe("choosing the page's language", () => {
  it.each([
    ["browser French then Japanese", { browserLanguages: ["fr-FR", "ja"] }, "ja"],
    ["browser French only", { browserLanguages: ["fr"] }, "en"],
    ["browser Korean with a region", { browserLanguages: ["en-US", "ko-KR"] }, "ko"],
    ["Japanese with an underscore", { browserLanguages: ["ja_JP"] }, "ja"],
    ["no browser languages", { browserLanguages: [] }, "en"],
    ["no browser at all", {}, "ko"],
    ["the session's language before the browser's", { sessionLocale: "ja", browserLanguages: ["ko"] }, "ja"],
    ["the stored choice before the session's", { stored: "en", sessionLocale: "ja" }, "en"],
    ["a forced language before everything", { forced: "ja", stored: "en" }, "ja"],
  ] as const)("%s", (_, sources, expected) => {
    expect(chooseLocale(sources)).toBe(expected);
  });

  it("ignores a stored code outside the three and reads the session's user", () => {
    window.localStorage.setItem("teroa-locale", "fr");
    window.localStorage.setItem("teroa-auth-session", JSON.stringify({ accessToken: "a", user: { locale: "ja" } }));
    expect(readStoredLocale()).toBeNull();
    expect(detectLocale()).toBe("ja");
  });

  it("normalises anything but the three to Korean", () => {
    expect(["en", "ja", "ko", "fr", "", null].map(normalizeLocale)).toEqual(["en", "ja", "ko", "ko", "ko", "ko"]);
  });
});

describe("looking up a text", () => {
  it("falls back to Korean, then to the key; unknown placeholders stay", () => {
    catalogue["test.onlyKorean"] = ["한국어만", "", ""];
    try {
      expect(translateIn("ja", "test.onlyKorean")).toBe("한국어만");
      expect(translateIn("en", "test.nowhere")).toBe("test.nowhere");
      expect(translateIn("en", "layout.notifications.open")).toBe("Notifications, {count} new");
      expect(translateIn("en", "layout.invitations.item", { inviter: "Mina" })).toBe("Mina invited you to {room}.");
      expect(translateIn("ja", "layout.notifications.open", { count: 0 })).toBe("通知 0件");
    } finally {
      delete catalogue["test.onlyKorean"];
    }
  });

  it.each([
    ["en", "widget.signal.alertCount", { count: 1 }, "1 alert"],
    ["en", "widget.signal.alertCount", { count: 0 }, "0 alerts"],
    ["en", "widget.signal.alertCount", { count: 21 }, "21 alerts"],
    ["ko", "widget.signal.alertCount", { count: 1 }, "알림 1"],
    ["ja", "widget.signal.alertCount", { count: 1 }, "通知 1"],
    ["en", "resources.local.folders", { count: 1 }, "1 connected folder:"],
    ["en", "resources.local.folders", { count: 3 }, "3 connected folders:"],
    ["en", "widget.menu.todayUsage", { open: 1, interaction: 2 }, "Bubbles today, 1 open, 2 actions"],
    ["en", "calendar.day.label", { date: "May 2", count: 1 }, "May 2, 1 event"],
    // Without its number a counting text keeps its placeholder as written.
    ["en", "widget.signal.alertCount", {}, "{count, plural, one {# alert} other {# alerts}}"],
  ] as const)("%s %s with %j counts in the language's plural forms", (locale, key, values, expected) => {
    expect(translateIn(locale, key, values)).toBe(expected);
  });

  it("uses the page's current language outside components", () => {
    setLocale("en");
    expect(translate("nav.chat")).toBe("Chat");
  });
});

// Every dotted key the pages name, in their sources, has its text in all three languages.
describe("the catalogue", () => {
  const segments =
    "widget|settings|resources|chat|room|dashboard|wbs|calendar|folder|public|todo|auth|agent|layout|domain|onboarding|activity|ui|notification|tour|memo|widgetTutorial|bubble|local|common|nav|theme";
  const keyPattern = new RegExp(`["'\`]((?:${segments})\\.[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)*)["'\`]`, "g");
  const root = resolve(__dirname, "../..");
  const sources = (dir: string): string[] =>
    readdirSync(dir).flatMap((name) => {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) return sources(path);
      return /\.(ts|tsx)$/.test(name) && !path.endsWith(join("i18n", "catalogue.ts")) ? [path] : [];
    });

  it("holds every key a page uses in Korean, English and Japanese", () => {
    const used = new Set<string>();
    for (const file of [...sources(join(root, "src")), ...sources(join(root, "pages"))]) {
      for (const match of readFileSync(file, "utf8").matchAll(keyPattern)) used.add(match[1]);
    }
    expect(used.size).toBeGreaterThan(50);
    const missing = [...used].flatMap((key) =>
      (["ko", "en", "ja"] as const).filter((locale) => !hasMessage(locale, key)).map((locale) => `${locale}: ${key}`),
    );
    expect(missing).toEqual([]);
  });

  it("has no key outside the known segments", () => {
    const strays = Object.keys(catalogue).filter((key) => !new RegExp(`^(${segments})\\.`).test(key));
    expect(strays).toEqual([]);
  });
});

function Probe() {
  const { locale, t, setLocale: choose } = useI18n();
  return (
    <button type="button" data-locale={locale} onClick={() => choose("ja")}>
      {t("nav.settings")}
    </button>
  );
}

describe("the language provider", () => {
  it("stores a choice, switches every provider of the page and announces it", () => {
    window.localStorage.setItem("teroa-locale", "en");
    const announced = vi.fn();
    window.addEventListener(LOCALE_CHANGE_EVENT, announced);
    const { getAllByRole } = render(
      <>
        <I18nProvider>
          <Probe />
        </I18nProvider>
        <I18nProvider>
          <Probe />
        </I18nProvider>
      </>,
    );
    const [first, second] = getAllByRole("button");
    expect(second.textContent).toBe("Settings");
    act(() => first.click());
    expect(window.localStorage.getItem("teroa-locale")).toBe("ja");
    expect(second.textContent).toBe("設定");
    expect(document.documentElement.lang).toBe("ja");
    expect(announced).toHaveBeenCalledTimes(1);
    window.removeEventListener(LOCALE_CHANGE_EVENT, announced);
  });

  it("follows a choice made in another window", () => {
    window.localStorage.setItem("teroa-locale", "en");
    const { getByRole } = render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    act(() => {
      window.localStorage.setItem("teroa-locale", "ko");
      window.dispatchEvent(new StorageEvent("storage", { key: "teroa-locale", newValue: "ko" }));
    });
    expect(getByRole("button").textContent).toBe("설정");
  });

  it("still applies a choice that can't be stored", () => {
    window.localStorage.setItem("teroa-locale", "en");
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const { getByRole } = render(
      <I18nProvider>
        <Probe />
      </I18nProvider>,
    );
    act(() => getByRole("button").click());
    expect(getByRole("button").textContent).toBe("設定");
    setItem.mockRestore();
  });
});
