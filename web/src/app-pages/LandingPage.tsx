// The public landing page: the product story, the flow, the widgets, questions and answers, and
// the downloads, always in the light theme.
import { useEffect, useState } from "preact/hooks";
import { STORAGE_KEYS } from "@/config/storage-keys";
import { useI18n } from "@/i18n/i18n-provider";
import { PRODUCT_NAME } from "@/product";
import { forceLightTheme } from "@/theme/theme";
import "./landing.css";

export const DOWNLOAD_LINKS = {
  mac: "/downloads/macos/Teroa-macOS-0.1.5-arm64.dmg",
  windows: "/downloads/windows/Teroa-Windows-latest.exe",
} as const;

// Whether someone is signed in in this browser; the sign-in buttons then open the app instead.
function storedSignedIn(): boolean {
  try {
    const raw = window.localStorage.getItem(STORAGE_KEYS.authSession);
    return Boolean(raw && (JSON.parse(raw) as { user?: unknown } | null)?.user);
  } catch {
    return false;
  }
}

export function useSignedIn(read: () => boolean = storedSignedIn): boolean {
  const [signedIn, setSignedIn] = useState(read);
  useEffect(() => {
    const follow = () => setSignedIn(read());
    window.addEventListener("teroa:auth-session-change", follow);
    window.addEventListener("storage", follow);
    return () => {
      window.removeEventListener("teroa:auth-session-change", follow);
      window.removeEventListener("storage", follow);
    };
  }, [read]);
  return signedIn;
}

const FLOW_STEPS = [
  ["public.flow.capture.title", "public.flow.capture.body"],
  ["public.flow.organize.title", "public.flow.organize.body"],
  ["public.flow.deliver.title", "public.flow.deliver.body"],
] as const;

const ORBIT = [
  "public.orbit.todo",
  "public.orbit.memo",
  "public.orbit.timer",
  "public.orbit.schedule",
  "public.orbit.chat",
  "public.orbit.agent",
] as const;

const QUESTIONS = [
  ["public.faq.what.question", "public.faq.what.answer"],
  ["public.faq.files.question", "public.faq.files.answer"],
  ["public.faq.rooms.question", "public.faq.rooms.answer"],
  ["public.faq.platforms.question", "public.faq.platforms.answer"],
] as const;

export function LandingPage({ readSignedIn }: { readSignedIn?: () => boolean }) {
  const { t } = useI18n();
  const signedIn = useSignedIn(readSignedIn);
  useEffect(() => forceLightTheme(), []);
  const enter = signedIn ? { href: "/app", label: "public.nav.openApp" } : { href: "/login", label: "common.login" };

  return (
    <div class="landing">
      <header class="landing-bar">
        <a class="landing-brand" href="/">
          {PRODUCT_NAME}
        </a>
        <nav class="landing-nav" aria-label={t("public.nav.label")}>
          <a href="/">{t("public.nav.home")}</a>
          <a href="/#download">{t("public.nav.download")}</a>
          <a class="button is-primary" href={enter.href}>
            {t(enter.label)}
          </a>
        </nav>
      </header>
      <main>
        <section class="landing-hero">
          <video
            class="landing-hero-video"
            src="/landing/ambient-loop.mp4"
            poster="/landing/hero-bg.jpg"
            autoplay
            muted
            loop
            playsInline
            aria-hidden="true"
          />
          <div class="landing-hero-text">
            <h1>{PRODUCT_NAME}</h1>
            <p class="landing-lead">{t("public.hero.title")}</p>
            <p>{t("public.hero.body")}</p>
            <div class="landing-actions">
              <a class="button is-primary" href={enter.href}>
                {t(signedIn ? "public.nav.openApp" : "public.hero.start")}
              </a>
              <a class="button" href="/#download">
                {t("public.nav.download")}
              </a>
            </div>
          </div>
        </section>
        <section class="landing-section" aria-labelledby="landing-flow">
          <h2 id="landing-flow">{t("public.flow.title")}</h2>
          <ol class="landing-flow">
            {FLOW_STEPS.map(([title, body]) => (
              <li key={title}>
                <h3>{t(title)}</h3>
                <p>{t(body)}</p>
              </li>
            ))}
          </ol>
        </section>
        <section class="landing-section" aria-labelledby="landing-orbit">
          <h2 id="landing-orbit">{t("public.orbit.title")}</h2>
          <p>{t("public.orbit.body")}</p>
          <ul class="landing-orbit">
            {ORBIT.map((key) => (
              <li key={key}>{t(key)}</li>
            ))}
          </ul>
        </section>
        <section class="landing-section" aria-labelledby="landing-faq">
          <h2 id="landing-faq">{t("public.faq.title")}</h2>
          {QUESTIONS.map(([question, answer]) => (
            <details key={question} class="landing-question">
              <summary>{t(question)}</summary>
              <p>{t(answer)}</p>
            </details>
          ))}
        </section>
        <section id="download" class="landing-section landing-download" aria-labelledby="landing-download">
          <h2 id="landing-download">{t("public.download.title")}</h2>
          <p>{t("public.download.body")}</p>
          <div class="landing-actions">
            <a class="button is-primary" href={DOWNLOAD_LINKS.mac}>
              {t("public.download.mac")}
            </a>
            <a class="button is-primary" href={DOWNLOAD_LINKS.windows}>
              {t("public.download.windows")}
            </a>
          </div>
        </section>
      </main>
      <footer class="landing-footer">{t("public.footer.rights", { year: new Date().getFullYear() })}</footer>
    </div>
  );
}
