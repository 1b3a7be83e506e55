// Where a settings message shows: beside the control that caused it, in the flow, so that it never
// lies over another control. Each message names its place (`at`); the tab's panel foot shows one
// that names none. One live region of the page announces every message wherever it is shown.
import { createContext } from "preact";
import { useContext } from "preact/hooks";
import type { StatusMessage } from "./desktop-format";

export const SettingsStatusContext = createContext<StatusMessage | null>(null);

export function StatusSpot({ at }: { at: string | null }) {
  const status = useContext(SettingsStatusContext);
  if (!status || (status.at ?? null) !== at) return null;
  return (
    <p class={`settings-status is-${status.tone}`} data-status-for={at ?? "panel"}>
      {status.text}
    </p>
  );
}

// A `say` that puts its messages at one place.
export function sayAt(say: (message: StatusMessage) => void, at: string) {
  return (message: StatusMessage) => say({ ...message, at });
}
