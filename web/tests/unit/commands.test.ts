import { afterEach, describe, expect, it } from "vitest";
import {
  INPUT_COMMANDS,
  NO_ARGUMENT_COMMANDS,
  OPTIONAL_INPUT_COMMANDS,
  OWN_KEY_COMMANDS,
} from "@/shell/bridge/command-names";
import {
  TAURI_COMMANDS,
  localSummaryDate,
  recordWidgetUsageEvent,
  tauriCommands,
  waitForPendingWidgetUsageEventRecords,
} from "@/shell/bridge/commands";
import { commandCalls, installFakeShell, type FakeShell } from "./shell-fixture";

async function until(condition: () => boolean) {
  while (!condition()) await new Promise((resolve) => setTimeout(resolve, 1));
}

let shell: FakeShell | undefined;
afterEach(() => shell?.uninstall());

const record = { a: 1 };

// Every command with the arguments its wrapper is called with and what must reach the shell.
const shapes: [string, unknown[], unknown][] = [
  ...INPUT_COMMANDS.map((name): [string, unknown[], unknown] => [name, [record], { input: record }]),
  ...OPTIONAL_INPUT_COMMANDS.flatMap((name): [string, unknown[], unknown][] => [
    [name, [], undefined],
    [name, [null], undefined],
    [name, [false], undefined],
    [name, [{}], { input: {} }],
    [name, [record], { input: record }],
  ]),
  ...NO_ARGUMENT_COMMANDS.map((name): [string, unknown[], unknown] => [name, [], undefined]),
  ["set_app_badge_count", [3], { count: 3 }],
  ["open_external_url", ["https://example.com/"], { url: "https://example.com/" }],
];

describe("the command table", () => {
  it("holds 96 commands, each under its name in camel case", () => {
    const names = [...INPUT_COMMANDS, ...OPTIONAL_INPUT_COMMANDS, ...NO_ARGUMENT_COMMANDS, ...Object.keys(OWN_KEY_COMMANDS)];
    expect(new Set(names).size).toBe(96);
    expect(Object.keys(TAURI_COMMANDS)).toHaveLength(96);
    expect(TAURI_COMMANDS.startTauriGoogleOauthLoopback).toBe("start_tauri_google_oauth_loopback");
    for (const [wrapper, command] of Object.entries(TAURI_COMMANDS)) {
      expect(wrapper).not.toContain("_");
      expect(command.replace(/_/g, "")).toBe(wrapper.toLowerCase());
      expect(typeof (tauriCommands as any)[wrapper]).toBe("function");
    }
    expect(Object.keys(tauriCommands).sort()).toEqual(Object.keys(TAURI_COMMANDS).sort());
  });

  it("the fake shell answers exactly these commands", () => {
    shell = installFakeShell();
    expect([...shell.commandNames].sort()).toEqual(Object.values(TAURI_COMMANDS).sort());
  });
});

describe("the argument a wrapper sends", () => {
  it.each(shapes)("%s called with %j sends %j", async (command, args, sent) => {
    shell = installFakeShell();
    const wrapper = (tauriCommands as any)[Object.keys(TAURI_COMMANDS).find((k) => (TAURI_COMMANDS as any)[k] === command)!];
    // Only the shape is checked here; the fake shell refuses some inputs as the shell does.
    await wrapper(...args).catch(() => {});
    const calls = commandCalls(shell);
    expect(calls).toHaveLength(1);
    expect(calls[0]!.name).toBe(command);
    if (command === "record_widget_usage_event") expect(calls[0]!.args).toEqual({ input: { ...record, summaryDate: "" } });
    else expect(calls[0]!.args).toEqual(sent);
  });

  it("passes the shell's reply and its error text unchanged", async () => {
    shell = installFakeShell();
    shell.setReply("list_managed_folders", [{ localFolderId: "f1" }]);
    await expect(tauriCommands.listManagedFolders()).resolves.toEqual([{ localFolderId: "f1" }]);
    shell.fail("quit_app", "the shell said no");
    await expect(tauriCommands.quitApp()).rejects.toBe("the shell said no");
  });
});

describe("recording a usage event", () => {
  it.each([
    ["23:30 local on a day whose UTC date is the next", { occurredAt: "2026-03-01T23:30:00-05:00" }, "2026-03-01"],
    ["just after local midnight", { occurredAt: "2026-03-02T05:10:00Z" }, "2026-03-02"],
    ["a time that does not parse", { occurredAt: "yesterday-ish, around noon" }, "yesterday-"],
    ["the caller's own date", { occurredAt: "2026-03-01T23:30:00-05:00", summaryDate: "2026-02-28" }, "2026-02-28"],
  ])("%s", async (_, input, summaryDate) => {
    shell = installFakeShell();
    await recordWidgetUsageEvent(input);
    expect(commandCalls(shell)[0]!.args).toEqual({ input: { ...input, summaryDate } });
  });

  it("pads month and day", () => {
    expect(localSummaryDate(new Date(2026, 0, 5, 23, 30).toISOString())).toBe("2026-01-05");
  });

  it("waits for failed calls and for calls made while waiting", async () => {
    const settle: Record<string, (ok: boolean) => void> = {};
    let next = 0;
    (window as any).__TEROA__ = {
      invoke: () =>
        new Promise((resolve, reject) => {
          settle[`call${next++}`] = (ok) => (ok ? resolve(null) : reject("failed"));
        }),
    };
    try {
      const first = recordWidgetUsageEvent({ occurredAt: "2026-03-01T10:00:00Z" }).catch(() => {});
      let waited = false;
      const waiting = waitForPendingWidgetUsageEventRecords().then(() => {
        waited = true;
      });
      await until(() => settle.call0 !== undefined);
      const second = recordWidgetUsageEvent({ occurredAt: "2026-03-01T10:00:01Z" });
      await until(() => settle.call1 !== undefined);
      settle.call0!(false);
      await first;
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(waited).toBe(false);
      settle.call1!(true);
      await second;
      await waiting;
      expect(waited).toBe(true);
    } finally {
      delete (window as any).__TEROA__;
    }
  });
});
