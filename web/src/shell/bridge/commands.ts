// One wrapper per shell command, built from the command lists: the wrapper's name is the command's
// name in camel case and its argument reaches the shell in the command's one shape.
import {
  INPUT_COMMANDS,
  NO_ARGUMENT_COMMANDS,
  OPTIONAL_INPUT_COMMANDS,
  OWN_KEY_COMMANDS,
  type CommandName,
  type InputCommand,
  type NoArgumentCommand,
  type OptionalInputCommand,
  type OwnKeyCommand,
} from "./command-names";
import { loadFramework } from "./load-framework";
import { isTauriRuntime } from "./runtime";

type CamelCase<S extends string> = S extends `${infer Head}_${infer Tail}` ? `${Head}${Capitalize<CamelCase<Tail>>}` : S;

export type WrapperName = CamelCase<CommandName>;

export function wrapperNameOf<Name extends string>(command: Name): CamelCase<Name> {
  return command.replace(/_([a-z0-9])/g, (_, letter: string) => letter.toUpperCase()) as CamelCase<Name>;
}

type Reply = Promise<any>;
type Record_ = Record<string, unknown>;

export type TauriCommandWrappers = { [Name in InputCommand as CamelCase<Name>]: (input: Record_) => Reply } & {
  [Name in OptionalInputCommand as CamelCase<Name>]: (input?: Record_ | null | false) => Reply;
} & { [Name in NoArgumentCommand as CamelCase<Name>]: () => Reply } & {
  setAppBadgeCount: (count: number) => Reply;
  openExternalUrl: (url: string) => Reply;
};

export const TAURI_COMMANDS = Object.freeze(
  Object.fromEntries(
    [...INPUT_COMMANDS, ...OPTIONAL_INPUT_COMMANDS, ...NO_ARGUMENT_COMMANDS, ...(Object.keys(OWN_KEY_COMMANDS) as OwnKeyCommand[])].map(
      (name) => [wrapperNameOf(name), name],
    ),
  ),
) as { readonly [Name in CommandName as CamelCase<Name>]: Name };

export const TAURI_IPC_UNAVAILABLE = "Tauri IPC is not available in this runtime: ";

// The one step every wrapper ends in: no retry, no timeout, no catch.
export async function invokeTauriCommand(command: CommandName, args?: Record_): Promise<any> {
  if (!isTauriRuntime()) throw new Error(TAURI_IPC_UNAVAILABLE + command);
  const framework = await loadFramework();
  return framework.invoke(command, args);
}

function buildWrappers(): TauriCommandWrappers {
  const wrappers: Record<string, (argument?: unknown) => Reply> = {};
  for (const name of INPUT_COMMANDS) wrappers[wrapperNameOf(name)] = (input) => invokeTauriCommand(name, { input });
  for (const name of OPTIONAL_INPUT_COMMANDS)
    wrappers[wrapperNameOf(name)] = (input) => invokeTauriCommand(name, input ? { input } : undefined);
  for (const name of NO_ARGUMENT_COMMANDS) wrappers[wrapperNameOf(name)] = () => invokeTauriCommand(name);
  for (const [name, key] of Object.entries(OWN_KEY_COMMANDS) as [OwnKeyCommand, string][])
    wrappers[wrapperNameOf(name)] = (value) => invokeTauriCommand(name, { [key]: value });
  wrappers.recordWidgetUsageEvent = (record) => recordWidgetUsageEvent(record as Record_);
  return Object.freeze(wrappers) as unknown as TauriCommandWrappers;
}

// "YYYY-MM-DD" of the time in the page's local time zone; the text's first ten characters when it
// does not parse as a time.
export function localSummaryDate(occurredAt: unknown): string {
  const text = String(occurredAt ?? "");
  const time = new Date(text);
  if (Number.isNaN(time.getTime())) return text.slice(0, 10);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${time.getFullYear()}-${pad(time.getMonth() + 1)}-${pad(time.getDate())}`;
}

const pendingUsageRecords = new Set<Promise<unknown>>();

export function recordWidgetUsageEvent(record: Record_): Promise<any> {
  const input = { ...record, summaryDate: record.summaryDate ?? localSummaryDate(record.occurredAt) };
  const call = invokeTauriCommand("record_widget_usage_event", { input });
  pendingUsageRecords.add(call);
  const settle = () => pendingUsageRecords.delete(call);
  call.then(settle, settle);
  return call;
}

// Also waits for records made while it waits, so a roll-up never misses this page's last event.
export async function waitForPendingWidgetUsageEventRecords(): Promise<void> {
  while (pendingUsageRecords.size > 0) await Promise.allSettled([...pendingUsageRecords]);
}

export const tauriCommands: TauriCommandWrappers = buildWrappers();
