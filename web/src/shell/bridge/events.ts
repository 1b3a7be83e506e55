// Events between the shell and the pages, and between windows. The pages' own events carry the
// sender's emitter identity, and a page drops its own: the shell delivers an event to its sender too.
import { loadFramework } from "./load-framework";
import { DATA_CHANGED_EVENT, type DataChangedDetail } from "./page-events";
import { isTauriRuntime } from "./runtime";

export const WIDGET_WINDOW_STATE_CHANGED = "teroa-widget-window-state-changed";
export const WIDGET_ROOM_CONTEXT_CHANGED = "teroa-widget-room-context-changed";
export const MANAGED_FOLDER_WATCH_EVENT = "teroa-managed-folder-watch-event";
export const WIDGET_BAR_ITEMS_CHANGED = "teroa-widget-bar-items-changed";
export const WIDGET_DATA_CHANGED = "teroa-widget-data-changed";
export const WIDGET_VOICE_CALL_STATE_CHANGED = "teroa-widget-voice-call-state-changed";
export const WIDGET_INCOMING_CALL_CHANGED = "teroa-widget-incoming-call-changed";

export const WIDGET_BRIDGE_SOURCE = "tauri-widget-bridge";

export type Unsubscribe = () => void;

function makeEmitterId(): string {
  const random = Math.random().toString(36).slice(2);
  return `teroa-window-${random}-${Date.now().toString(36)}`;
}

const emitterId = makeEmitterId();

export function getWidgetEmitterId(): string {
  return emitterId;
}

async function listenTo(event: string, handler: (payload: any) => void): Promise<Unsubscribe> {
  if (!isTauriRuntime()) return () => {};
  const framework = await loadFramework();
  const remove = await framework.listen(event, handler);
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    const warn = () => console.warn(`Failed to remove Tauri event listener: ${event}`);
    try {
      const result = remove() as unknown;
      if (result instanceof Promise) result.catch(warn);
    } catch {
      warn();
    }
  };
}

function listenToOthers(event: string, handler: (payload: any) => void): Promise<Unsubscribe> {
  return listenTo(event, (payload) => {
    if (payload && typeof payload === "object" && payload.emitterId === emitterId) return;
    handler(payload);
  });
}

async function emitToAll(event: string, payload?: unknown): Promise<void> {
  if (!isTauriRuntime()) return;
  const framework = await loadFramework();
  await framework.emit(event, payload);
}

export const listenWidgetWindowStateChanged = (handler: (state: any) => void) =>
  listenTo(WIDGET_WINDOW_STATE_CHANGED, handler);
export const listenWidgetRoomContextChanged = (handler: (context: { selectedRoomId: unknown }) => void) =>
  listenTo(WIDGET_ROOM_CONTEXT_CHANGED, handler);
export const listenManagedFolderWatchEvents = (handler: (event: any) => void) =>
  listenTo(MANAGED_FOLDER_WATCH_EVENT, handler);
export const listenWidgetBarItemsChanged = (handler: () => void) => listenTo(WIDGET_BAR_ITEMS_CHANGED, () => handler());

export interface WidgetDataChangedPayload {
  domain: string;
  emitterId: string;
  occurredAt: number;
}

export const listenWidgetDataChanged = (handler: (payload: WidgetDataChangedPayload) => void) =>
  listenToOthers(WIDGET_DATA_CHANGED, handler);
export const listenWidgetVoiceCallStateChanged = (
  handler: (payload: { voiceRoomId: unknown; emitterId: string; occurredAt: number }) => void,
) => listenToOthers(WIDGET_VOICE_CALL_STATE_CHANGED, handler);
export const listenWidgetIncomingCallChanged = (
  handler: (payload: { call: unknown; emitterId: string; occurredAt: number }) => void,
) => listenToOthers(WIDGET_INCOMING_CALL_CHANGED, handler);

export const emitWidgetBarItemsChanged = () => emitToAll(WIDGET_BAR_ITEMS_CHANGED);
export const emitWidgetDataChanged = (domain: string) =>
  emitToAll(WIDGET_DATA_CHANGED, { domain, emitterId, occurredAt: Date.now() });
export const emitWidgetVoiceCallStateChanged = (voiceRoomId: unknown) =>
  emitToAll(WIDGET_VOICE_CALL_STATE_CHANGED, { voiceRoomId, emitterId, occurredAt: Date.now() });
export const emitWidgetIncomingCallChanged = (call: unknown) =>
  emitToAll(WIDGET_INCOMING_CALL_CHANGED, { call: call ?? null, emitterId, occurredAt: Date.now() });

// Carries this page's data changes to the other windows and theirs into this page. A change that
// came from another window is tagged with the bridge's source, so it is never sent back.
export function startWidgetDataChangedBridge(): Unsubscribe {
  if (!isTauriRuntime()) return () => {};
  const onPageChange = (event: Event) => {
    const detail = (event as CustomEvent<DataChangedDetail | null>).detail;
    if (!detail || detail.source === WIDGET_BRIDGE_SOURCE) return;
    emitWidgetDataChanged(detail.domain).catch(() => {});
  };
  window.addEventListener(DATA_CHANGED_EVENT, onPageChange);
  let stopped = false;
  let unsubscribe: Unsubscribe | undefined;
  listenWidgetDataChanged((payload) => {
    const detail: DataChangedDetail = { domain: payload.domain, source: WIDGET_BRIDGE_SOURCE };
    window.dispatchEvent(new CustomEvent(DATA_CHANGED_EVENT, { detail }));
  }).then(
    (remove) => {
      if (stopped) remove();
      else unsubscribe = remove;
    },
    () => {},
  );
  return () => {
    stopped = true;
    window.removeEventListener(DATA_CHANGED_EVENT, onPageChange);
    unsubscribe?.();
  };
}
