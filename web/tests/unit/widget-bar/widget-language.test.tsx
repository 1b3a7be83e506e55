// Every widget window shows the language chosen in the app and follows a change made in another
// window (the storage event) or in its own page (the language event), and a session's language when
// nothing was chosen.
import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/preact";
import { installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { LOCALE_CHANGE_EVENT, LOCALE_STORAGE_KEY } from "@/i18n/locale";
import { setLocale } from "@/i18n/messages";
import { DesktopWidgetPage } from "@/widget/page";
import { AUTH_SESSION_KEY } from "@/widget/session";
import type { WidgetServiceRequest } from "@/widget/service";
import { sessionFor } from "../service-fixture";

vi.mock("@/realtime/client", () => ({
  getChatRealtimeClient: () => ({ subscribe: () => () => {}, publish: () => false, isOpen: () => true, onReconnect: () => () => {} }),
}));

const request: WidgetServiceRequest = async (_method, path) => (path === "/api/me" ? { id: "me" } : null);

type Texts = Record<"ko" | "en" | "ja", string>;
const byLabel = (name: string) => () => screen.queryByLabelText(name);
const heading = (name: string) => () => screen.queryByRole("heading", { name, level: 2 });

// Each surface with one text of its own, found by that text.
const surfaces: { bubble: string; texts: Texts; find: (text: string) => () => Element | null }[] = [
  { bubble: "bar", texts: { ko: "테로아 메뉴 열기", en: "Open Teroa menu", ja: "Teroaメニューを開く" }, find: byLabel },
  { bubble: "menu", texts: { ko: "AI 에이전트 열기", en: "Open AI agent", ja: "AIエージェントを開く" }, find: byLabel },
  { bubble: "todo", texts: { ko: "할 일", en: "To-do", ja: "タスク" }, find: heading },
  { bubble: "memo", texts: { ko: "메모", en: "Memo", ja: "メモ" }, find: heading },
  { bubble: "timer", texts: { ko: "타이머", en: "Timer", ja: "タイマー" }, find: heading },
  // The timer's own panel, inside the bubble frame.
  { bubble: "timer", texts: { ko: "시계", en: "Clock", ja: "時計" }, find: (name) => () => screen.queryByRole("tab", { name }) },
  { bubble: "chat", texts: { ko: "대화 범위", en: "Chat scope", ja: "チャットの範囲" }, find: (name) => () => screen.queryByRole("group", { name }) },
];

let shell: FakeShell | null = null;
fakeShellPerTest({
  framework: true,
  // Each case starts from the module's default, whatever the one before left.
  before: () => setLocale("ko"),
  after: () => (shell = null),
});

function open(bubble: string, stored: { locale?: string; sessionLocale?: string }) {
  shell = installFakeShell({
    label: `teroa-widget-${bubble}`,
    replies: { get_widget_window_state: { activeBubble: bubble, mode: "DEFAULT", alwaysOnTop: true, windowVisible: true } },
  });
  window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token", user: { locale: stored.sessionLocale } })));
  if (stored.locale) window.localStorage.setItem(LOCALE_STORAGE_KEY, stored.locale);
  render(<DesktopWidgetPage search={`?bubble=${bubble}&windowId=${bubble}`} request={request} />);
}

// Another window of the app chooses a language: its storage event reaches this one.
function chosenInAnotherWindow(locale: string) {
  window.localStorage.setItem(LOCALE_STORAGE_KEY, locale);
  window.dispatchEvent(new StorageEvent("storage", { key: LOCALE_STORAGE_KEY, newValue: locale }));
}

function chosenInThisPage(locale: string) {
  window.localStorage.setItem(LOCALE_STORAGE_KEY, locale);
  window.dispatchEvent(new Event(LOCALE_CHANGE_EVENT));
}

describe("the language of a widget window", () => {
  it.each(surfaces)("$bubble shows the chosen language and follows every change ($texts.en)", async ({ bubble, texts, find }) => {
    open(bubble, { locale: "ko", sessionLocale: "ja" });
    await waitUntil(() => expect(find(texts.ko)()).not.toBeNull());
    expect(document.documentElement.lang).toBe("ko");

    chosenInAnotherWindow("en");
    await waitUntil(() => expect(find(texts.en)()).not.toBeNull());
    expect(find(texts.ko)()).toBeNull();
    expect(document.documentElement.lang).toBe("en");

    chosenInThisPage("ja");
    await waitUntil(() => expect(find(texts.ja)()).not.toBeNull());
    expect(find(texts.en)()).toBeNull();
  });

  it.each([
    { stored: { sessionLocale: "ja" }, shows: "ja" as const },
    { stored: { locale: "en", sessionLocale: "ja" }, shows: "en" as const },
    { stored: { locale: "fr", sessionLocale: "ko" }, shows: "ko" as const },
  ])("with $stored.locale chosen and $stored.sessionLocale for the user it reads $shows", async ({ stored, shows }) => {
    open("todo", stored);
    await waitUntil(() => expect(heading(surfaces[2].texts[shows])()).not.toBeNull());
    expect(document.documentElement.lang).toBe(shows);
  });
});
