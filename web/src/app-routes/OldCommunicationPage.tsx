// The old hand-off address: the shell opens the chat widget and shows the room's work page, a
// browser goes to the room's chat; either way in place of this address.
import { useEffect } from "preact/hooks";
import { handOffOldCommunication } from "@/app-pages/legacy-addresses";
import { navigate } from "@/routing/history";
import { isTauriRuntime } from "@/shell/bridge/runtime";

export function OldCommunicationPage() {
  useEffect(() => {
    // The chat widget's hand-off comes with the widget pages; until then the shell goes straight on
    // to the room's work page, as it does when the widget fails to open.
    void handOffOldCommunication(window.location.search, {
      inShell: isTauriRuntime(),
      openChatWidget: async () => false,
      replace: (address) => navigate(address, { replace: true }),
    });
  }, []);
  return null;
}
