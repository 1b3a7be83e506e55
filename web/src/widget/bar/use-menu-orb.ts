// The menu window's orb count: at start, on the profile's interval, and when the chat data or the
// room changes; a click marks the room's replies read and opens the agent bubble.
import { useEffect, useRef, useState } from "preact/hooks";
import { readLocalSummaryFromShell, readPageWidgetSummary, widgetSummaryCacheKey } from "../data/summary";
import { readWidgetAgentReplyReadMarker, writeWidgetAgentReplyLastReadSequence } from "../preferences";
import { scopeFromRoomId } from "../query";
import { restoreWidgetBubble } from "../room-context";
import { readStoredSession } from "../session";
import type { BarHost } from "./host";
import { agentReplyCount, resolveOrbRoom, type OrbCountDeps, type OrbRoomDeps } from "./orb";

const roomOfSummary = (summary: unknown) => {
  const room = (summary as { context?: { selectedRoomId?: unknown } } | null)?.context?.selectedRoomId;
  return typeof room === "string" ? room : null;
};

export function useMenuOrb(host: BarHost) {
  const [count, setCount] = useState(0);
  const hostRef = useRef(host);
  hostRef.current = host;

  const roomDeps = (): OrbRoomDeps => {
    const current = hostRef.current;
    const token = readStoredSession()?.accessToken ?? null;
    return {
      currentRoom: () => current.roomId,
      windowsProfile: current.windowsProfile,
      displayRequestTimeoutMs: current.profile.displayRequestTimeoutMs,
      request: current.request,
      cachedSummaryRoom: async () => roomOfSummary(await readLocalSummaryFromShell(widgetSummaryCacheKey(token, null))),
      summaryRoom: async () =>
        roomOfSummary(
          await readPageWidgetSummary({
            roomId: null,
            accessToken: token,
            allowServerFallback: true,
            refreshServerOnCacheHit: true,
            fetchServerSummary: (roomId) => current.request("GET", "/api/widget/summary", { query: { selectedRoomId: roomId } }),
            recordUsage: () => {},
          }),
        ),
      setScope: (roomId) => current.setScope(scopeFromRoomId(roomId)),
    };
  };
  const countDeps = (): OrbCountDeps => ({
    request: hostRef.current.request,
    readMarker: readWidgetAgentReplyReadMarker,
    writeMarker: writeWidgetAgentReplyLastReadSequence,
  });

  const runs = useRef(0);
  useEffect(() => {
    let live = true;
    const compute = async () => {
      const mine = ++runs.current;
      const room = await resolveOrbRoom(roomDeps(), true);
      const next = room ? await agentReplyCount(countDeps(), room, false) : 0;
      if (live && mine === runs.current) setCount(next);
    };
    compute();
    const timer = setInterval(compute, host.profile.menuOrbBadgeRefreshIntervalMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [host.chatCounter, host.roomId, host.profile.menuOrbBadgeRefreshIntervalMs]);

  const openAgent = async () => {
    runs.current += 1;
    const room = await resolveOrbRoom(roomDeps(), false);
    setCount(0);
    if (room) agentReplyCount(countDeps(), room, true);
    if (hostRef.current.inShell) restoreWidgetBubble(hostRef.current.request, "agent", hostRef.current.roomId, room);
  };

  return { count, openAgent };
}
