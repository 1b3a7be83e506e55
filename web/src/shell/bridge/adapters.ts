// The common result of the local-data adapters: a record returned, never thrown.
import { t } from "@/i18n/messages";
import { isTauriRuntime } from "./runtime";

export type LocalAdapterEnvironment = "tauri" | "browser";

export type LocalAdapterResult<T = unknown> =
  | { status: "ready"; commandName: string; data: T; environment: LocalAdapterEnvironment; message?: string }
  | { status: "failed"; commandName: string; environment: LocalAdapterEnvironment; message: string; reason: "tauri_command_failed" }
  | { status: "blocked"; commandName: string; environment: LocalAdapterEnvironment; message: string; reason: string }
  | { status: "unavailable"; commandName: string; environment: "browser"; message: string; reason: "requires_tauri" };

export function getLocalAdapterEnvironment(): LocalAdapterEnvironment {
  return isTauriRuntime() ? "tauri" : "browser";
}

export function ready<T>(data: T, commandName: string, message?: string): LocalAdapterResult<T> {
  const result = { status: "ready" as const, commandName, data, environment: getLocalAdapterEnvironment() };
  return message === undefined ? result : { ...result, message };
}

export function failed(message: string, commandName: string): LocalAdapterResult<never> {
  return { status: "failed", commandName, environment: getLocalAdapterEnvironment(), message, reason: "tauri_command_failed" };
}

export function blocked(reason: string, message: string, commandName: string): LocalAdapterResult<never> {
  return { status: "blocked", commandName, environment: getLocalAdapterEnvironment(), message, reason };
}

export function unavailable(commandName: string): LocalAdapterResult<never> {
  return { status: "unavailable", commandName, environment: "browser", message: t("local.adapter.requiresTauri"), reason: "requires_tauri" };
}

// The shell answers a failed command with plain text, not an error object.
export function getErrorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return t("local.adapter.unknownError");
}

export function hasProjectRoomScope(scope: { roomId?: unknown } | null | undefined): boolean {
  return typeof scope?.roomId === "string" ? scope.roomId.length > 0 : Boolean(scope?.roomId);
}

export async function runTauriAdapter<T>(commandName: string, call: () => Promise<T>): Promise<LocalAdapterResult<T>> {
  if (!isTauriRuntime()) return unavailable(commandName);
  try {
    return ready(await call(), commandName);
  } catch (error) {
    return failed(getErrorMessage(error), commandName);
  }
}
