import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render } from "@testing-library/preact";
import { callBarHref, callBarView } from "@/app-layout/call-bar";
import { CallBar } from "@/app-layout/CallBar";
import { FrameToasts, openToast } from "@/app-layout/FrameToasts";
import { useNotificationPush, type FrameToast, type NotificationPushDeps } from "@/app-layout/use-notification-push";
import { selectedRoomOf, useRoomContextListener } from "@/app-layout/use-room-context-listener";
import { I18nProvider, chooseLocaleForPage, useI18n } from "@/i18n/i18n-provider";
import { INITIAL_VOICE_STATE, createVoiceStore, type VoiceState } from "@/realtime/voice-store";
import { DATA_CHANGED_EVENT } from "@/shell/bridge/page-events";

beforeEach(() => chooseLocaleForPage("en"));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const ready = (room: Record<string, unknown>, extra: Partial<VoiceState> = {}): VoiceState => ({ ...INITIAL_VOICE_STATE, voice: { kind: "ready", room }, ...extra });

describe("the call bar's link", () => {
  it.each([
    [ready({ id: "v1", status: "OPEN", roomId: "room 7" }), "/app/chat?roomId=room%207"],
    [ready({ id: "v2", status: "OPEN", chatRoomId: "chat-3" }), "/app/chat?mode=direct"],
    [INITIAL_VOICE_STATE, "/app/chat"],
    [{ ...INITIAL_VOICE_STATE, voice: { kind: "starting" } } as VoiceState, "/app/chat"],
  ])("%j leads to %s", (state, href) => {
    expect(callBarHref(state)).toBe(href);
  });

  it("shows an open or starting call and hides an idle or ended one", () => {
    expect(callBarView(ready({ id: "v1", status: "OPEN" })).shown).toBe(true);
    expect(callBarView(ready({ id: "v1", status: "ENDED" })).shown).toBe(false);
    expect(callBarView(INITIAL_VOICE_STATE).shown).toBe(false);
    expect(callBarView({ ...INITIAL_VOICE_STATE, voice: { kind: "starting" } }).shown).toBe(true);
  });
});

describe("the call bar", () => {
  it("follows the shared call state and links to the call's chat", () => {
    const store = createVoiceStore({ storage: null, channel: null });
    const view = render(
      <I18nProvider>
        <CallBar store={store} />
      </I18nProvider>,
    );
    expect(view.queryByRole("complementary", { name: "Call in progress" })).toBeNull();
    act(() => store.update({ voice: { kind: "ready", room: { id: "v1", status: "OPEN", roomId: "r1" } }, calleeLabel: null, micMuted: true }));
    const bar = view.getByRole("complementary", { name: "Call in progress" });
    expect(bar.textContent).toContain("Project room call");
    expect(bar.textContent).toContain("Microphone muted");
    expect(view.getByRole("link", { name: "Go to the call" }).getAttribute("href")).toBe("/app/chat?roomId=r1");
    act(() => store.update({ voice: { kind: "ready", room: { id: "v2", status: "OPEN", chatRoomId: "c1" } }, calleeLabel: "Jun Lee", micMuted: false, isSpeaking: true }));
    expect(bar.textContent).toContain("On a call with Jun Lee");
    expect(bar.textContent).toContain("Speaking");
    expect(view.getByRole("link", { name: "Go to the call" }).getAttribute("href")).toBe("/app/chat?mode=direct");
    act(() => store.update({ voice: { kind: "idle" } }));
    expect(view.queryByRole("complementary", { name: "Call in progress" })).toBeNull();
  });
});

function PushProbe(props: Omit<NotificationPushDeps, "translate"> & { onToasts(toasts: FrameToast[]): void }) {
  const { t } = useI18n();
  const { toasts } = useNotificationPush({ ...props, translate: t });
  props.onToasts(toasts);
  return null;
}

describe("pushed notifications in the frame", () => {
  const setup = (enabled = true) => {
    let push: (payload: unknown) => void = () => {};
    const unsubscribe = vi.fn();
    const deps = {
      enabled,
      inShell: true,
      onNotification: vi.fn(),
      playSound: vi.fn(),
      markRead: vi.fn(async () => null),
      onCallEffect: vi.fn(),
      subscribe: vi.fn((handler: (payload: unknown) => void) => {
        push = handler;
        return unsubscribe;
      }),
    };
    let shown: FrameToast[] = [];
    const view = render(
      <I18nProvider>
        <PushProbe {...deps} onToasts={(toasts) => (shown = toasts)} />
      </I18nProvider>,
    );
    return { deps, view, unsubscribe, push: (payload: unknown) => act(() => push(payload)), shown: () => shown };
  };

  it("listens only while the frame is ready", () => {
    const { deps } = setup(false);
    expect(deps.subscribe).not.toHaveBeenCalled();
  });

  it("lists, announces and chimes once per 700 ms, and keeps the three newest toasts for six seconds", () => {
    vi.useFakeTimers();
    const { deps, push, shown } = setup();
    const announced: string[] = [];
    const listen = (event: Event) => announced.push((event as CustomEvent).detail.domain);
    window.addEventListener(DATA_CHANGED_EVENT, listen);
    for (let n = 1; n <= 4; n += 1) push({ id: `n${n}`, sourceType: "MESSAGE", sourceId: `chat-${n}`, title: `Message ${n}`, body: "Hello there", status: "UNREAD" });
    expect(deps.onNotification).toHaveBeenCalledTimes(4);
    expect(deps.playSound).toHaveBeenCalledTimes(1);
    expect(announced.filter((domain) => domain === "notification")).toHaveLength(4);
    expect(shown().map((toast) => toast.id)).toEqual(["n4", "n3", "n2"]);
    act(() => vi.advanceTimersByTime(5999));
    expect(shown()).toHaveLength(3);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual([]);
    act(() => vi.advanceTimersByTime(700));
    push({ id: "n5", sourceType: "FRIEND_REQUEST", title: "Jun", status: "UNREAD" });
    expect(deps.playSound).toHaveBeenCalledTimes(2);
    expect(announced).toContain("friend");
    window.removeEventListener(DATA_CHANGED_EVENT, listen);
  });

  it("shows no toast for a message without its chat, and hands call notices on", () => {
    const { deps, push, shown } = setup();
    push({ id: "m1", sourceType: "MESSAGE", title: "Lost", status: "UNREAD" });
    expect(shown()).toEqual([]);
    push({ id: "c1", sourceType: "VOICE_CALL_CANCELED", sourceId: "chat-1", status: "UNREAD" });
    expect(deps.onCallEffect).toHaveBeenCalledWith({ kind: "drop-incoming-call", sourceId: "chat-1" });
    expect(deps.markRead).toHaveBeenCalledWith("c1");
  });

  it("stops listening when the frame goes", async () => {
    const { deps, view, unsubscribe } = setup();
    expect(deps.subscribe).toHaveBeenCalledTimes(1);
    view.unmount();
    await vi.waitFor(() => expect(unsubscribe).toHaveBeenCalledTimes(1));
  });
});

describe("opening a toast", () => {
  const lookups = {
    inShell: true,
    getAgentJob: vi.fn(),
    getResource: vi.fn(),
    listChatRoomsForLookup: vi.fn(async () => [{ id: "chat-9", chatType: "ROOM", projectRoomId: "room-2" }]),
    selectChatRoom: vi.fn(),
  };
  const toast = (sourceType: string, sourceId?: string): FrameToast => ({
    id: "t1",
    kind: "message",
    title: "A",
    body: null,
    notification: { id: "t1", sourceType, sourceId },
  });

  it.each([
    [toast("MESSAGE", "chat-9"), { navigate: "/app/chat?mode=room&roomId=room-2" }],
    [toast("MESSAGE", "chat-1"), { navigate: "/app/chat?mode=direct" }],
    [toast("FRIEND_ACCEPTED"), { navigate: "/app/chat?mode=direct&friends=1" }],
    [toast("ROOM_INVITE", "room-3"), { panel: true }],
  ])("%j", async (given, expected) => {
    const actions = { dismiss: vi.fn(), openPanel: vi.fn(), navigate: vi.fn() };
    await openToast(lookups, given, actions);
    expect(actions.dismiss).toHaveBeenCalledWith("t1");
    if ("panel" in expected) expect(actions.openPanel).toHaveBeenCalled();
    else expect(actions.navigate).toHaveBeenCalledWith(expected.navigate);
  });

  it("a toast's own button opens it and the cross dismisses it", () => {
    const onOpen = vi.fn();
    const onDismiss = vi.fn();
    const view = render(
      <I18nProvider>
        <FrameToasts toasts={[{ ...toast("MESSAGE", "c"), title: "Mina", body: "See you at 3" }]} onOpen={onOpen} onDismiss={onDismiss} />
      </I18nProvider>,
    );
    fireEvent.click(view.getByRole("button", { name: "Mina See you at 3" }));
    expect(onOpen).toHaveBeenCalled();
    fireEvent.click(view.getByRole("button", { name: "Dismiss: Mina" }));
    expect(onDismiss).toHaveBeenCalledWith("t1");
  });
});

function ContextProbe(props: Parameters<typeof useRoomContextListener>[0]) {
  useRoomContextListener(props);
  return null;
}

describe("the room chosen in a widget", () => {
  it.each([
    [{ selectedRoomId: " r1 " }, "r1"],
    [{ selectedRoomId: "" }, null],
    [{ selectedRoomId: 7 }, null],
    [null, null],
  ])("%j names %j", (context, expected) => {
    expect(selectedRoomOf(context as never)).toBe(expected);
  });

  it("inside the shell becomes the active room with its listed name and is shown", async () => {
    let send: (context: { selectedRoomId: unknown }) => void = () => {};
    const remove = vi.fn();
    const listen = vi.fn(async (handler: (context: { selectedRoomId: unknown }) => void) => {
      send = handler;
      return remove;
    });
    const adopt = vi.fn();
    const show = vi.fn();
    const rooms = [{ id: "r1", name: "Harbour" }];
    const view = render(<ContextProbe inShell rooms={rooms} show={show} adopt={adopt} listen={listen} />);
    await vi.waitFor(() => expect(listen).toHaveBeenCalled());
    send({ selectedRoomId: "r1" });
    expect(adopt).toHaveBeenCalledWith("r1", "Harbour");
    expect(show).toHaveBeenCalledWith({ id: "r1", name: "Harbour" });
    send({ selectedRoomId: "" });
    expect(adopt).toHaveBeenCalledTimes(1);
    send({ selectedRoomId: "r-unknown" });
    expect(adopt).toHaveBeenLastCalledWith("r-unknown", null);
    view.unmount();
    await vi.waitFor(() => expect(remove).toHaveBeenCalled());
  });

  it("outside the shell listens to nothing", () => {
    const listen = vi.fn();
    render(<ContextProbe inShell={false} rooms={[]} show={vi.fn()} listen={listen as never} />);
    expect(listen).not.toHaveBeenCalled();
  });
});
