// The fake service's time logs, with state: one open timer per user. A start while a timer runs
// is refused with the service's conflict; a start repeated with the same idempotency key answers
// the timer it started; pause and resume fold the running stretch into durationSeconds.
export function timerRoutes(data) {
  const logs = new Map();
  const byKey = new Map();
  let serial = 0;
  data.timeLogs = logs;

  const nowIso = () => new Date().toISOString();
  const open = () => [...logs.values()].find((log) => log.status === "RUNNING" || log.status === "PAUSED") ?? null;
  const fold = (log) => {
    if (log.status !== "RUNNING" || !log.lastStartedAt) return;
    log.durationSeconds += Math.max(0, Math.floor((Date.now() - Date.parse(log.lastStartedAt)) / 1000));
    log.lastStartedAt = null;
  };
  const conflict = (message) => ({ status: 409, error: { code: "PERSONAL_409_001", message } });
  const missing = (id) => ({ status: 404, error: { code: "PERSONAL_404_001", message: `No time log ${id}` } });
  const step = (name, change) => [
    "PATCH",
    `/api/time-logs/:timeLogId/${name}`,
    ({ params }) => {
      const log = logs.get(params.timeLogId);
      if (!log) return missing(params.timeLogId);
      const refused = change(log);
      if (refused) return refused;
      log.updatedAt = nowIso();
      return { ...log };
    },
  ];

  // The dashboard's work answer (another area's route) names the open timer.
  data.runningTimer = () => (open() ? { ...open() } : null);
  return [
    [
      "POST",
      "/api/time-logs/start",
      ({ body }) => {
        const key = body?.idempotencyKey;
        if (key && byKey.has(key)) return { ...logs.get(byKey.get(key)) };
        const current = open();
        if (current?.status === "RUNNING") return conflict("A timer is already running");
        if (current) {
          current.status = "ENDED";
          current.endedAt = nowIso();
        }
        const at = nowIso();
        const log = {
          id: `time-log-${++serial}`,
          status: "RUNNING",
          timerType: body?.timerType === "WORK" ? "WORK" : "GENERAL",
          roomId: body?.roomId ?? null,
          startedAt: at,
          lastStartedAt: at,
          durationSeconds: 0,
          lastHeartbeatAt: at,
        };
        logs.set(log.id, log);
        if (key) byKey.set(key, log.id);
        return { ...log };
      },
    ],
    step("pause", (log) => {
      if (log.status !== "RUNNING") return conflict("The timer is not running");
      fold(log);
      log.status = "PAUSED";
    }),
    step("resume", (log) => {
      if (log.status !== "PAUSED") return conflict("The timer is not paused");
      if (open() !== log) return conflict("Another timer is open");
      log.status = "RUNNING";
      log.lastStartedAt = nowIso();
    }),
    step("stop", (log) => {
      if (log.status === "ENDED") return;
      fold(log);
      log.status = "ENDED";
      log.endedAt = nowIso();
    }),
    step("heartbeat", (log) => {
      if (log.status === "NEEDS_RECOVERY") {
        log.status = "RUNNING";
        log.lastStartedAt = nowIso();
      }
      log.lastHeartbeatAt = nowIso();
    }),
  ];
}
