import { handOffOldCommunication } from "@/app-pages/legacy-addresses";
import { isTauriRuntime } from "@/shell/bridge/runtime";

// The chat widget's hand-off comes with the widget pages; until then the shell goes straight on to
// the room's work page, as it does when the widget fails to open.
void handOffOldCommunication(window.location.search, {
  inShell: isTauriRuntime(),
  openChatWidget: async () => false,
  replace: (address) => window.location.replace(address),
});
