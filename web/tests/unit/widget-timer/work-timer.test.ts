import { afterEach, describe, expect, it, vi } from "vitest";
import type { TimeLog } from "@/widget/timer/record";
import { timerRowOf } from "@/widget/timer/record";
import {
  HEARTBEAT_INTERVAL_MS,
  primaryWorkTimerAction,
  pauseWorkTimer,
  startHeartbeat,
  takeUpRunningTimer,
  type WorkTimerEnv,
} from "@/widget/timer/work-timer";
import { pollShellTimer } from "@/widget/timer/use-bar-timer-view";
import { inProcessService } from "./service-in-process";

// The page's side, recorded: what it adopted, noted and announced.
function pageEnv(service: ReturnType<typeof inProcessService>, room: string | null = null) {
  const seen = {
    workTimer: undefined as TimeLog | null | undefined,
    runningId: undefined as string | null | undefined,
    notices: [] as (string | null)[],
    bumps: 0,
    announced: 0,
    shellStates: [] as unknown[],
    snapshots: [] as unknown[],
    usage: [] as [string, string][],
    failures: [] as string[],
  };
  const env: WorkTimerEnv = {
    request: service.request,
    room,
    setWorkTimer: (log) => void (seen.workTimer = log),
    setRunningId: (id) => void (seen.runningId = id),
    setNotice: (key) => void seen.notices.push(key),
    bumpTimer: () => void (seen.bumps += 1),
    announceTimer: () => void (seen.announced += 1),
    recordTimerState: async (input) => void seen.shellStates.push(input),
    writeSnapshot: async (snapshot) => void seen.snapshots.push(snapshot),
    recordUsage: (eventType, id) => void seen.usage.push([eventType, id]),
    readSummary: async (selectedRoomId) => service.request("GET", "/api/widget/summary", { query: { selectedRoomId } }),
    newIdempotencyKey: () => `key-${seen.usage.length}`,
    logFailure: (message) => void seen.failures.push(message),
  };
  return { env, seen };
}

// Another device of the same user starts a timer.
const startElsewhere = (service: ReturnType<typeof inProcessService>, roomId: string | null = null) =>
  service.request("POST", "/api/time-logs/start", { body: { idempotencyKey: "elsewhere", roomId, timerType: roomId ? "WORK" : "GENERAL" } }) as Promise<TimeLog>;

afterEach(() => vi.useRealTimers());

describe("starting, pausing and resuming the work timer", () => {
  it.each([
    ["in personal scope a general timer without a room", null, { roomId: null, timerType: "GENERAL" }],
    ["in a room a work timer for the room", "room-1", { roomId: "room-1", timerType: "WORK" }],
  ])("starts %s", async (_name, room, expected) => {
    const service = inProcessService();
    const { env, seen } = pageEnv(service, room);
    await primaryWorkTimerAction(env, undefined);
    const [start] = service.calls("POST", "/api/time-logs/start");
    expect(start.body).toEqual({ idempotencyKey: "widget-timer-key-0", ...expected });
    expect(seen.workTimer).toMatchObject({ status: "RUNNING", ...expected });
    expect(seen.runningId).toBe(seen.workTimer!.id);
    expect(seen.shellStates).toEqual([{ roomId: expected.roomId, serverTimeLogId: seen.workTimer!.id, startedAt: seen.workTimer!.startedAt, status: "RUNNING" }]);
    expect(seen.snapshots[0]).toMatchObject({ id: seen.workTimer!.id, status: "RUNNING" });
    expect(seen.usage).toEqual([["timer:start", seen.workTimer!.id]]);
    expect([seen.bumps, seen.announced, seen.notices]).toEqual([1, 1, [null]]);
  });

  it("the button of a running timer pauses it, of a paused one resumes it", async () => {
    const service = inProcessService();
    const { env, seen } = pageEnv(service);
    await primaryWorkTimerAction(env, undefined);
    await primaryWorkTimerAction(env, timerRowOf(seen.workTimer!));
    expect(seen.workTimer!.status).toBe("PAUSED");
    expect(seen.runningId).toBeNull();
    await primaryWorkTimerAction(env, timerRowOf(seen.workTimer!));
    expect(seen.workTimer!.status).toBe("RUNNING");
    expect(seen.usage.map(([type]) => type)).toEqual(["timer:start", "timer:pause", "timer:resume"]);
    expect(service.log.filter((call) => call.method !== "GET").map((call) => `${call.method} ${call.path.replace(/time-log-\d+/, "ID")}`)).toEqual([
      "POST /api/time-logs/start",
      "PATCH /api/time-logs/ID/pause",
      "PATCH /api/time-logs/ID/resume",
    ]);
  });

  it("pause does nothing unless the row runs", async () => {
    const service = inProcessService();
    const { env } = pageEnv(service);
    await pauseWorkTimer(env, undefined);
    await pauseWorkTimer(env, timerRowOf({ id: "x", status: "PAUSED", timerType: "WORK", roomId: null, startedAt: null, lastStartedAt: null, durationSeconds: 3 }));
    expect(service.log).toEqual([]);
  });

  it("an ended answer is adopted as none and leaves no snapshot", async () => {
    const service = inProcessService();
    const { env, seen } = pageEnv(service);
    const stopped = { id: "t9", status: "ENDED", startedAt: "2026-01-01T00:00:00Z" };
    await pauseWorkTimer({ ...env, request: async () => stopped }, timerRowOf({ ...(stopped as any), durationSeconds: 0, status: "RUNNING" }));
    expect([seen.workTimer, seen.runningId, seen.snapshots]).toEqual([null, null, [null]]);
    expect(seen.shellStates).toEqual([{ roomId: null, serverTimeLogId: "t9", startedAt: "2026-01-01T00:00:00Z", status: "ENDED" }]);
  });
});

describe("refused actions", () => {
  it("a second start while a timer runs elsewhere notes that one runs and then shows the running timer", async () => {
    const service = inProcessService();
    const other = await startElsewhere(service);
    const { env, seen } = pageEnv(service);
    await primaryWorkTimerAction(env, undefined);
    expect(seen.notices.at(-1)).toBe("widget.timer.alreadyRunning");
    expect(seen.workTimer).toMatchObject({ id: other.id, status: "RUNNING" });
    expect(seen.runningId).toBe(other.id);
    expect(service.calls("GET", "/api/widget/summary")).toHaveLength(1);
    expect(service.calls("GET", "/api/dashboard/work")).toHaveLength(1);
    expect(seen.usage).toEqual([]);
    expect(seen.announced).toBe(1);
    expect(seen.failures).toEqual([]);
  });

  it("a running timer of another room is not adopted; the record is read again instead", async () => {
    const service = inProcessService();
    await startElsewhere(service, "room-2");
    const { env, seen } = pageEnv(service, "room-1");
    await primaryWorkTimerAction(env, undefined);
    expect(seen.notices).toEqual(["widget.timer.alreadyRunning"]);
    expect(seen.workTimer).toBeUndefined();
    expect([seen.bumps, seen.announced]).toEqual([1, 1]);
  });

  it.each([
    ["403", 403, "ROOM_403", ["widget.timer.forbidden"], []],
    ["another personal refusal", 409, "PERSONAL_409_007", [], []],
    ["any other failure", 500, "SERVER_500", [], ["Widget timer action failed"]],
  ])("%s: notice %j, console %j, and a re-sync", async (_name, status, code, notices, failures) => {
    const service = inProcessService();
    service.refuse("POST", "/api/time-logs/start", status, code);
    const { env, seen } = pageEnv(service);
    await primaryWorkTimerAction(env, undefined);
    expect(seen.notices).toEqual(notices);
    expect(seen.failures).toEqual(failures);
    expect(service.calls("GET", "/api/dashboard/work")).toHaveLength(1);
    expect([seen.bumps, seen.announced]).toEqual([1, 1]);
  });
});

describe("taking up and keeping alive", () => {
  it("a timer the shell still holds is taken up through a heartbeat", async () => {
    const service = inProcessService();
    const other = await startElsewhere(service);
    const { env, seen } = pageEnv(service);
    await takeUpRunningTimer(env, async () => ({ recoveryRequired: true, serverTimeLogId: other.id, status: "RECOVERY_NEEDED" }));
    expect(service.calls("PATCH", `/api/time-logs/${other.id}/heartbeat`)).toHaveLength(1);
    expect(seen.workTimer).toMatchObject({ id: other.id, status: "RUNNING" });
    expect(seen.usage).toEqual([["timer:recover", other.id]]);
  });

  it.each([
    ["nothing to take up", async () => ({ recoveryRequired: false, serverTimeLogId: null, status: "NONE" })],
    ["no id", async () => ({ recoveryRequired: true, serverTimeLogId: null })],
    ["the shell refuses", async () => Promise.reject(new Error("no shell"))],
  ])("%s: nothing is sent or adopted", async (_name, recover) => {
    const service = inProcessService();
    const { env, seen } = pageEnv(service);
    await takeUpRunningTimer(env, recover);
    expect(service.log).toEqual([]);
    expect(seen.workTimer).toBeUndefined();
  });

  it("a heartbeat for a time log the service does not know ends silently", async () => {
    const service = inProcessService();
    const { env, seen } = pageEnv(service);
    await takeUpRunningTimer(env, async () => ({ recoveryRequired: true, serverTimeLogId: "gone" }));
    expect(service.calls("PATCH", "/api/time-logs/gone/heartbeat")).toHaveLength(1);
    expect([seen.workTimer, seen.usage, seen.failures]).toEqual([undefined, [], []]);
  });

  it("beats every minute while it runs and stops when told", async () => {
    vi.useFakeTimers();
    const service = inProcessService();
    const other = await startElsewhere(service);
    const { env, seen } = pageEnv(service);
    const stop = startHeartbeat(env, other.id);
    await vi.advanceTimersByTimeAsync(HEARTBEAT_INTERVAL_MS - 1);
    expect(service.calls("PATCH", "/heartbeat")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(service.calls("PATCH", "/heartbeat")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(HEARTBEAT_INTERVAL_MS);
    expect(seen.usage).toEqual([
      ["timer:heartbeat", other.id],
      ["timer:heartbeat", other.id],
    ]);
    stop();
    await vi.advanceTimersByTimeAsync(3 * HEARTBEAT_INTERVAL_MS);
    expect(service.calls("PATCH", "/heartbeat")).toHaveLength(2);
    expect(startHeartbeat(env, null)).toBeTypeOf("function");
  });

  it("the bar's poll keeps the shell's running timer as a row, none when it ended", async () => {
    const service = inProcessService();
    const other = await startElsewhere(service);
    const recover = async () => ({ recoveryRequired: true, serverTimeLogId: other.id });
    expect(await pollShellTimer(service.request, recover)).toMatchObject({ id: other.id, kind: "time", status: "RUNNING" });
    await service.request("PATCH", `/api/time-logs/${other.id}/stop`);
    expect(await pollShellTimer(service.request, recover)).toBeNull();
    expect(await pollShellTimer(service.request, async () => ({ recoveryRequired: false }))).toBeNull();
  });
});
