// The menu window: the orb, loaded on first use, with the agent's unread replies.
import { useEffect, useState } from "preact/hooks";
import type { BarHost } from "../bar/host";
import { useUsageSummary } from "../bar/use-bar-window";
import { useFollowedLocale } from "../bar/use-locale";
import { useMenuOrb } from "../bar/use-menu-orb";

type Orb = typeof import("../bar/MenuOrb").DesktopWidgetMenuOrb;

export function WidgetMenuFrame(props: { host: BarHost }) {
  useFollowedLocale();
  const orb = useMenuOrb(props.host);
  // Keeps today's roll-up current for this window's own usage records as well.
  useUsageSummary(props.host);
  const [Component, setComponent] = useState<Orb | null>(null);
  useEffect(() => {
    let live = true;
    import("../bar/MenuOrb").then((module) => live && setComponent(() => module.DesktopWidgetMenuOrb));
    return () => {
      live = false;
    };
  }, []);
  if (!Component) return null;
  return <Component agentReplyCount={orb.count} onOpenAgent={orb.openAgent} />;
}
