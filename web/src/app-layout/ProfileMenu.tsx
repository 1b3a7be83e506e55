// The profile menu: who is signed in, the language and theme choices, settings and sign-out.
import { useI18n } from "@/i18n/i18n-provider";
import type { Locale } from "@/i18n/locale";
import { ThemeToggle } from "@/theme/theme-provider";
import { userSecondaryLine, type FrameUser } from "./user-display";

// Each language is offered in its own name.
const LANGUAGE_CHOICES: readonly { locale: Locale; label: string }[] = [
  { locale: "en", label: "English" },
  { locale: "ja", label: "日本語" },
  { locale: "ko", label: "한국어" },
];

export function ProfileMenu({ user, onSignOut }: { user: FrameUser | null; onSignOut(): void }) {
  const { t, locale, setLocale } = useI18n();
  return (
    <section class="menu-panel profile-menu" aria-label={t("layout.profile.open")}>
      {user && (
        <div class="profile-who">
          <strong>{user.name || "Teroa"}</strong>
          <span>{userSecondaryLine(user) ?? t("layout.user.loggedIn")}</span>
        </div>
      )}
      <div class="profile-row">
        <span id="profile-language">{t("layout.profile.language")}</span>
        <div class="choice-group" role="radiogroup" aria-labelledby="profile-language">
          {LANGUAGE_CHOICES.map((choice) => (
            <button
              type="button"
              role="radio"
              lang={choice.locale}
              aria-checked={locale === choice.locale}
              class={locale === choice.locale ? "choice is-chosen" : "choice"}
              onClick={() => setLocale(choice.locale)}
            >
              {choice.label}
            </button>
          ))}
        </div>
      </div>
      <div class="profile-row">
        <span>{t("layout.profile.theme")}</span>
        <ThemeToggle />
      </div>
      <div class="profile-actions">
        <a class="button" href="/app/settings">
          {t("layout.profile.settings")}
        </a>
        {user && (
          <button type="button" class="button" onClick={onSignOut}>
            {t("layout.profile.signOut")}
          </button>
        )}
      </div>
    </section>
  );
}
