// The old hand-off address: the shell opens the chat widget and shows the room's work page, a
// browser goes to the room's chat; either way in place of this address.
import { useEffect } from "preact/hooks";
import { openChatWidgetFromPage } from "@/app-layout/chat-widget-handoff";
import { handOffOldCommunication } from "@/app-pages/legacy-addresses";
import { navigate } from "@/routing/history";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export function OldCommunicationPage() {
  useEffect(() => {
    void handOffOldCommunication(window.location.search, {
      inShell: isTauriRuntime(),
      openChatWidget: (eventType, roomId) => openChatWidgetFromPage({ roomId, eventType }),
      replace: (address) => navigate(address, { replace: true }),
    });
  }, []);
  return null;
}
