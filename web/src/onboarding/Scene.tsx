// A small drawing for each scene of the introduction.
import type { OnboardingScene } from "./steps";

export function OnboardingSceneArt(props: { scene: OnboardingScene }) {
  return (
    <div class="teroa-onboarding-scene" data-scene={props.scene} aria-hidden="true">
      <svg viewBox="0 0 240 120" width="240" height="120">
        {props.scene === "welcome" ? (
          <>
            <circle cx="120" cy="60" r="38" fill="#dbe6ff" />
            <image href="/brand/icon-app.svg" x="94" y="34" width="52" height="52" />
          </>
        ) : null}
        {props.scene === "bubble" ? (
          <>
            <rect x="40" y="22" width="110" height="76" rx="16" fill="#fff" stroke="#c9d6f5" />
            <rect x="54" y="38" width="60" height="8" rx="4" fill="#2f6bff" opacity="0.6" />
            <rect x="54" y="54" width="80" height="6" rx="3" fill="#c9d6f5" />
            <rect x="54" y="66" width="70" height="6" rx="3" fill="#c9d6f5" />
            <circle cx="184" cy="78" r="22" fill="#dbe6ff" stroke="#2f6bff" />
          </>
        ) : null}
        {props.scene === "bar" ? (
          <>
            <rect x="24" y="44" width="192" height="34" rx="17" fill="#fff" stroke="#c9d6f5" />
            <circle cx="46" cy="61" r="10" fill="#eef2fb" />
            <circle cx="72" cy="61" r="12" fill="#dbe6ff" />
            <rect x="96" y="52" width="34" height="18" rx="9" fill="#f5f7fc" stroke="#c9d6f5" />
            <rect x="136" y="52" width="34" height="18" rx="9" fill="#f5f7fc" stroke="#c9d6f5" />
            <rect x="176" y="52" width="30" height="18" rx="9" fill="#f5f7fc" stroke="#c9d6f5" />
          </>
        ) : null}
        {props.scene === "room" ? (
          <>
            <rect x="28" y="26" width="84" height="68" rx="14" fill="#f1f5ff" stroke="#2f6bff" />
            <rect x="128" y="26" width="84" height="68" rx="14" fill="#f8f5ef" stroke="#c9b98f" />
            <circle cx="70" cy="52" r="10" fill="#2f6bff" opacity="0.5" />
            <circle cx="170" cy="52" r="10" fill="#c9b98f" />
          </>
        ) : null}
        {props.scene === "modes" ? (
          <>
            <rect x="20" y="30" width="60" height="60" rx="12" fill="#fff" stroke="#c9d6f5" />
            <rect x="90" y="30" width="60" height="60" rx="12" fill="#fff" stroke="#c9d6f5" opacity="0.6" />
            <rect x="160" y="30" width="60" height="60" rx="12" fill="none" stroke="#c9d6f5" stroke-dasharray="4 4" />
          </>
        ) : null}
        {props.scene === "ready" ? (
          <>
            <circle cx="120" cy="60" r="36" fill="#e4f7ea" />
            <path d="M102 60l12 12 24-26" fill="none" stroke="#2b9a4b" stroke-width="7" stroke-linecap="round" stroke-linejoin="round" />
          </>
        ) : null}
      </svg>
    </div>
  );
}
