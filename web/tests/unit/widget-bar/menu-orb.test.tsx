import { describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/preact";
import { commandCalls, installFakeShell, type FakeShell, fakeShellPerTest } from "../shell-fixture";
import { waitUntil } from "../wait";
import { DesktopWidgetPage } from "@/widget/page";
import { AUTH_SESSION_KEY } from "@/widget/session";
import type { WidgetServiceRequest } from "@/widget/service";
import { sessionFor } from "../service-fixture";

let shell: FakeShell | null = null;
fakeShellPerTest({ framework: true, after: () => (shell = null) });

const replies = Array.from({ length: 12 }, (_, index) => ({
  id: `m${index + 1}`,
  roomSequence: index + 1,
  messageType: index === 0 ? "TEXT" : "AGENT_RESPONSE",
  sender: { type: index === 0 ? "USER" : "AGENT" },
}));

const service: WidgetServiceRequest = vi.fn(async (_method, path) => {
  if (path === "/api/widget/context") return { selectedRoomId: "room-1" };
  if (path === "/api/chat/rooms") return { items: [{ id: "chat-room", status: "ACTIVE", chatType: "ROOM", roomId: "room-1" }] };
  if (path === "/api/chat/rooms/chat-room/messages") return { items: replies };
  return null;
});

describe("the menu window", () => {
  it("counts the agent's unread replies of the context's room, and a click marks them read and opens the agent", async () => {
    shell = installFakeShell({
      label: "teroa-widget-menu",
      replies: { read_widget_pref: { valueJson: JSON.stringify({ lastReadSequenceByChatRoomId: { "chat-room": 1 } }) } },
    });
    window.localStorage.setItem(AUTH_SESSION_KEY, JSON.stringify(sessionFor(1, { accessToken: "token" })));
    window.localStorage.setItem("teroa-locale", "ko");
    render(<DesktopWidgetPage search="?bubble=menu" request={service} />);
    const orb = await waitUntil(() => screen.getByRole("button", { name: "AI 에이전트 열기, 읽지 않은 답변 11개" }));
    expect(orb.querySelector(".teroa-menu-orb-badge")?.textContent).toBe("9+");
    expect(orb.getAttribute("data-teroa-interactive")).toBe("true");
    fireEvent.click(orb);
    await waitUntil(() => expect(screen.getByRole("button", { name: "AI 에이전트 열기" })).toBeTruthy());
    const fake = shell;
    await waitUntil(() =>
      expect(commandCalls(fake).filter((call) => call.name === "open_widget_window").map((call) => call.args.input)).toEqual([
        { bubbleType: "agent", clearSelectedRoomId: false, mode: "DEFAULT", selectedRoomId: "room-1", windowId: "agent" },
      ]),
    );
    await waitUntil(() => {
      const stored = commandCalls(fake).filter((call) => call.name === "store_widget_pref" && call.args.input.kind === "agent_reply_read_state");
      expect(JSON.parse(stored.at(-1)!.args.input.valueJson)).toEqual({ lastReadSequenceByChatRoomId: { "chat-room": 12 } });
    });
  });
});
