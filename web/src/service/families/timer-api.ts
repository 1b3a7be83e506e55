// Time logs: a timer's start and its later steps.
import { patch, post, segment } from "./request-helpers";

const step = (name: string) => (timeLogId: string) => patch(`/api/time-logs/${segment(timeLogId)}/${name}`);

export const timerApi = {
  start: (input: { idempotencyKey: string; roomId?: string | null; timerType: string }) =>
    post("/api/time-logs/start", { idempotencyKey: input.idempotencyKey, roomId: input.roomId, timerType: input.timerType }),
  pause: step("pause"),
  resume: step("resume"),
  stop: step("stop"),
  heartbeat: step("heartbeat"),
};
