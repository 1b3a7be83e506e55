import { afterEach, describe, expect, it, vi } from "vitest";
import { t } from "@/i18n/messages";
import { createSoundThrottle, createToastQueue, planNotificationIntake, upsertNotification, type IntakeContext } from "@/realtime/notification-intake";

const browser: IntakeContext = { translate: t, inShell: false, inBackground: false, permission: "granted" };
const kinds = (effects: { kind: string }[]) => effects.map((effect) => effect.kind);

afterEach(() => vi.useRealTimers());

describe("a notification from the realtime channel", () => {
  it.each([
    ["a comment", { id: "n1", sourceType: "COMMENT", title: "Choi", body: "ok" }, browser, ["upsert", "data-changed", "sound"]],
    ["one without a string id", { id: 5, sourceType: "COMMENT" }, browser, []],
    ["an undisplayable job notice", { id: "n2", body: "jobId=77" }, browser, ["upsert", "data-changed"]],
    ["a message", { id: "n3", sourceType: "MESSAGE", sourceId: "c1", title: "Kim", body: "hi" }, browser, ["upsert", "data-changed", "sound", "toast"]],
    ["a message without its chat room", { id: "n4", sourceType: "MESSAGE", title: "Kim", body: "hi" }, browser, ["upsert", "data-changed", "sound"]],
    ["a friend request", { id: "n5", sourceType: "FRIEND_REQUEST", title: "Lee" }, browser, ["upsert", "data-changed", "sound", "toast", "data-changed"]],
    ["a call in a browser", { id: "n6", sourceType: "VOICE_CALL", sourceId: "c1", title: "Kim" }, browser, ["upsert", "data-changed", "sound", "incoming-call"]],
    ["a call inside the shell", { id: "n7", sourceType: "VOICE_CALL", sourceId: "c1", title: "Kim" }, { ...browser, inShell: true }, ["upsert", "data-changed", "sound"]],
    ["a declined call", { id: "n8", sourceType: "VOICE_CALL_DECLINED", sourceId: "c1" }, browser, ["upsert", "data-changed", "sound", "end-declined-call", "mark-read"]],
    ["a cancelled call", { id: "n9", sourceType: "VOICE_CALL_CANCELED", sourceId: "r1" }, browser, ["upsert", "data-changed", "sound", "drop-incoming-call", "mark-read"]],
    ["a comment while the page is hidden", { id: "n10", sourceType: "COMMENT", title: "Choi", body: "ok" }, { ...browser, inBackground: true }, ["upsert", "data-changed", "sound", "system-notification"]],
    ["a comment while hidden, permission not asked", { id: "n11", sourceType: "COMMENT", title: "Choi", body: "ok" }, { ...browser, inBackground: true, permission: "default" }, ["upsert", "data-changed", "sound", "ask-notification-permission"]],
    ["a comment while hidden inside the shell", { id: "n12", sourceType: "COMMENT", title: "Choi", body: "ok" }, { ...browser, inShell: true, inBackground: true }, ["upsert", "data-changed", "sound"]],
  ] as const)("%s", (_name, notification, context, want) => {
    expect(kinds(planNotificationIntake(notification as any, context as IntakeContext))).toEqual(want);
  });

  it("names the caller and the room of a project-room call, and keeps call notices up until dismissed", () => {
    const effects = planNotificationIntake({ id: "n1", sourceType: "VOICE_CALL_ROOM", sourceId: "room-1", title: "Kim" }, { ...browser, inBackground: true });
    expect(effects).toContainEqual({ kind: "incoming-call", call: { callerName: "Kim", notificationId: "n1", roomId: "room-1" }, askPresenceFirst: true });
    expect(effects.find((effect) => effect.kind === "system-notification")).toMatchObject({ icon: "/brand/icon-public-180.png", requireInteraction: true });
  });

  it("formats a toast as the notification's presentation says", () => {
    const toast = planNotificationIntake({ id: "n1", sourceType: "ROOM_INVITE", body: "신제품 프로젝트룸에 초대되었습니다" }, browser).find((effect) => effect.kind === "toast");
    expect(toast).toEqual({ kind: "toast", toast: { id: "n1", kind: "room-invite", title: "프로젝트룸 초대", body: "프로젝트룸: 신제품" } });
  });

  it("puts a notification first, replacing one with the same id", () => {
    expect(upsertNotification([{ id: "a" }, { id: "b" }], { id: "b", title: "new" })).toEqual([{ id: "b", title: "new" }, { id: "a" }]);
  });
});

describe("sounds and toasts", () => {
  it("plays at most one sound per 700 ms", () => {
    let now = 0;
    const play = vi.fn();
    const sound = createSoundThrottle(play, 700, () => now);
    sound();
    now = 699;
    sound();
    now = 700;
    sound();
    expect(play).toHaveBeenCalledTimes(2);
  });

  it("keeps the newest three toasts, each for six seconds", () => {
    vi.useFakeTimers();
    const seen: string[][] = [];
    const queue = createToastQueue<{ id: string }>((toasts) => seen.push(toasts.map((toast) => toast.id)));
    for (const id of ["a", "b", "c", "d"]) {
      queue.show({ id });
      vi.advanceTimersByTime(1000);
    }
    expect(queue.current().map((toast) => toast.id)).toEqual(["d", "c", "b"]);
    vi.advanceTimersByTime(2999);
    expect(queue.current().map((toast) => toast.id)).toEqual(["d", "c", "b"]);
    vi.advanceTimersByTime(1);
    expect(queue.current().map((toast) => toast.id)).toEqual(["d", "c"]);
    vi.advanceTimersByTime(2000);
    expect(queue.current()).toEqual([]);
  });
});
