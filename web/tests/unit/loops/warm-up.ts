// The bridge loads the shell's page-side interface on its first call; under fake timers that load
// would wait on real time, so each test makes one call first and forgets it.
import type { FakeShell } from "../shell-fixture";

export async function warmUpShellBridge(shell: FakeShell): Promise<void> {
  const { tauriCommands } = await import("@/shell/bridge/commands");
  await tauriCommands.getAuthenticatedSurfacesEnabled();
  shell.calls.length = 0;
}
