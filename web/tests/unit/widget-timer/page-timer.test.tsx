import { describe, expect, it } from "vitest";
import { render, screen } from "@testing-library/preact";
import { commandCalls, installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { DesktopWidgetPage } from "@/widget/page";
import { AUTH_SESSION_KEY } from "@/widget/session";
import { inProcessService } from "./service-in-process";
import { sessionFor } from "../service-fixture";

let shell: FakeShell | null = null;
fakeShellPerTest({ framework: true, after: () => (shell = null) });

const calls = (name: string) => commandCalls(shell!).filter((call) => call.name === name);

describe("the timer bubble window", () => {
  it("takes up the timer the shell still holds as running, through a heartbeat, and records it again", async () => {
    const service = inProcessService();
    const running = (await service.request("POST", "/api/time-logs/start", {
      body: { idempotencyKey: "before-restart", roomId: null, timerType: "GENERAL" },
    })) as { id: string; startedAt: string };
    shell = installFakeShell({
      label: "teroa-widget-timer",
      replies: {
        recover_timer_state: { localTimeLogId: `timer-${running.id}`, recoveryRequired: true, serverTimeLogId: running.id, status: "RECOVERY_NEEDED" },
        get_widget_window_state: { activeBubble: "timer", mode: "DEFAULT", alwaysOnTop: true, windowVisible: true },
      },
    });
    window.localStorage.setItem("teroa-locale", "en");
    window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token" })));
    const request = async (method: string, path: string, options?: any) => (path === "/api/me" ? { id: "user-1" } : service.request(method, path, options));
    render(<DesktopWidgetPage search="?bubble=timer&windowId=timer" request={request} />);
    await waitUntil(() => expect(service.calls("PATCH", `/api/time-logs/${running.id}/heartbeat`)).toHaveLength(1));
    await waitUntil(() => expect(screen.getByTestId("work-timer-button").textContent).toBe("Pause"));
    await waitUntil(() => expect(calls("record_timer_state").length).toBeGreaterThan(0));
    expect(calls("record_timer_state")[0].args.input).toEqual({
      roomId: null,
      serverTimeLogId: running.id,
      startedAt: running.startedAt,
      status: "RUNNING",
    });
    const usage = calls("record_widget_usage_event").map((call) => call.args.input);
    expect(usage).toContainEqual(expect.objectContaining({ eventType: "timer:recover", bubbleType: "timer", itemId: running.id, itemType: "TIME_LOG" }));
  });
});
