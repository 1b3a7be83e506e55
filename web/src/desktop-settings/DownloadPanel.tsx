// The desktop app's downloads, offered in a browser: the file for this device first, each link
// replaced by the one its manifest names when the manifest can be read.
import { useEffect, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";

export type DownloadPlatform = "mac" | "windows" | "other";

export function detectDownloadPlatform(agent: string, platform: string): DownloadPlatform {
  const text = `${agent} ${platform}`.toLowerCase();
  if (/mac|iphone|ipad|ipod/.test(text)) return "mac";
  if (/win/.test(text)) return "windows";
  return "other";
}

export const DOWNLOADS = {
  mac: { path: "/downloads/macos/Teroa-macOS-0.1.5-arm64.dmg", manifest: "/downloads/macos/manifest.json" },
  windows: { path: "/downloads/windows/Teroa-Windows-latest.exe", manifest: "/downloads/windows/manifest.json" },
} as const;

export async function readDownloadManifest(address: string): Promise<unknown> {
  const answer = await fetch(address, { cache: "no-store" });
  return answer.ok ? answer.json() : null;
}

async function manifestFile(address: string, read: (address: string) => Promise<unknown>): Promise<string | null> {
  try {
    const file = ((await read(address)) as { file?: unknown } | null)?.file;
    return typeof file === "string" && file.trim() ? file.trim() : null;
  } catch {
    return null;
  }
}

export function DownloadPanel({ readManifest }: { readManifest(address: string): Promise<unknown> }) {
  const { t } = useI18n();
  const [links, setLinks] = useState<{ mac: string; windows: string }>({ mac: DOWNLOADS.mac.path, windows: DOWNLOADS.windows.path });
  const platform = detectDownloadPlatform(navigator.userAgent, navigator.platform ?? "");
  useEffect(() => {
    for (const key of ["mac", "windows"] as const)
      manifestFile(DOWNLOADS[key].manifest, readManifest).then((file) => file && setLinks((all) => ({ ...all, [key]: file })));
  }, []);
  const order: ("mac" | "windows")[] = platform === "windows" ? ["windows", "mac"] : ["mac", "windows"];
  return (
    <div class="settings-downloads" role="group" aria-label={t("settings.desktop.downloads")}>
      {order.map((key) => (
        <a key={key} class={`button${key === platform ? " is-primary" : ""}`} href={links[key]} download>
          {t(key === "mac" ? "settings.desktop.downloadMac" : "settings.desktop.downloadWindows")}
          {key === platform && <span class="settings-chip">{t("settings.desktop.recommended")}</span>}
        </a>
      ))}
      <p class="settings-note">{t("settings.desktop.securityNote")}</p>
    </div>
  );
}
