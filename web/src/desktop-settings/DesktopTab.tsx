// The settings page's desktop tab: the monitor the app appears on, the bubbles, the managed folders
// and the device data. Every action ends in one status message beside its control; the last
// answer wins.
import { useEffect, useRef, useState } from "preact/hooks";
import { useI18n } from "@/i18n/i18n-provider";
import { WIDGET_BUBBLE_TYPES } from "@/service/families";
import type { PrivacyConsents } from "@/service/settings-api";
import type { LocalAdapterResult } from "@/shell/bridge/adapters";
import type { DesktopOperations } from "./desktop-operations";
import {
  bubbleWindowMode,
  integrityMessage,
  monitorOptionLabel,
  PRIMARY_MONITOR,
  resultText,
  SEPARATOR,
  toBubbles,
  type BubbleSetting,
  type MonitorList,
  type StatusMessage,
} from "./desktop-format";
import { withChosenFolder, type FolderRow } from "./folder-rows";
import { DownloadPanel } from "./DownloadPanel";
import { sayAt, StatusSpot } from "./status-spot";
import "./desktop-settings.css";

export interface DesktopTabProps {
  ops: DesktopOperations;
  desktop: boolean;
  desktopKnown: boolean;
  ready: boolean;
  bubbles: BubbleSetting[];
  folders: FolderRow[];
  consents: PrivacyConsents | null;
  setBubbles(update: (bubbles: BubbleSetting[]) => BubbleSetting[]): void;
  setFolders(update: (folders: FolderRow[]) => FolderRow[]): void;
  setConsents(consents: PrivacyConsents): void;
  say(message: StatusMessage): void;
}

interface FolderProgress {
  progressPercent?: number;
  pendingEventCount?: number;
  indexedFiles?: number;
  totalFiles?: number;
}

const SERVICE_TYPES: readonly string[] = WIDGET_BUBBLE_TYPES;

export function DesktopTab(props: DesktopTabProps) {
  const { t } = useI18n();
  if (!props.desktop) {
    return (
      <section class="settings-section" aria-labelledby="settings-desktop-title">
        <h2 id="settings-desktop-title">{t("settings.nav.desktop")}</h2>
        {props.desktopKnown && (
          <>
            <p>{t("settings.desktop.webBody")}</p>
            <DownloadPanel readManifest={props.ops.readDownloadManifest} />
          </>
        )}
      </section>
    );
  }
  return (
    <div class="settings-stack">
      <header class="settings-section-head">
        <h2 id="settings-desktop-title">{t("settings.nav.desktop")}</h2>
        <p>{t("settings.desktop.desc")}</p>
      </header>
      <MonitorRow {...props} />
      <BubbleRows {...props} />
      <FolderSection {...props} />
      <DeviceData {...props} />
    </div>
  );
}

function MonitorRow({ ops, say: sayAnywhere }: DesktopTabProps) {
  const { t } = useI18n();
  const say = sayAt(sayAnywhere, "monitor");
  const [list, setList] = useState<MonitorList | null>(null);
  useEffect(() => {
    ops.listAppMonitors().then(setList, () => say({ text: t("settings.msg.monitorLoadFailed"), tone: "warning" }));
  }, []);
  const choose = (monitorId: string) =>
    ops.setPreferredAppMonitor(monitorId).then(
      (answer) => {
        setList(answer);
        say({ text: t("settings.msg.monitorSaved"), tone: "approved" });
      },
      () => say({ text: t("settings.msg.monitorSaveFailed"), tone: "warning" }),
    );
  return (
    <section class="settings-section" aria-labelledby="settings-monitor-title">
      <div class="settings-row">
        <div class="settings-row-text">
          <h3 id="settings-monitor-title">{t("settings.folders.appMonitor")}</h3>
          <p id="settings-monitor-desc">{t("settings.folders.appMonitorDesc")}</p>
        </div>
        <select
          class="settings-select"
          aria-labelledby="settings-monitor-title"
          aria-describedby="settings-monitor-desc"
          disabled={!list}
          value={list?.preferredMonitorId ?? PRIMARY_MONITOR}
          onChange={(event) => void choose((event.currentTarget as HTMLSelectElement).value)}
        >
          <option value={PRIMARY_MONITOR}>{t("settings.folders.primaryMonitor")}</option>
          {(list?.monitors ?? []).map((monitor, index) => (
            <option key={monitor.id} value={monitor.id}>
              {monitorOptionLabel(monitor, index, t)}
            </option>
          ))}
        </select>
        <StatusSpot at="monitor" />
      </div>
    </section>
  );
}

function BubbleRows({ ops, desktop, ready, bubbles, setBubbles, say }: DesktopTabProps) {
  const { t } = useI18n();
  const latest = useRef(bubbles);
  latest.current = bubbles;
  const applyWindow = async (bubble: BubbleSetting) => {
    if (!desktop) return;
    const at = `bubble:${bubble.bubbleType}`;
    const local = bubble.bubbleType.toLowerCase();
    try {
      if (bubble.enabled && !bubble.minimized)
        await ops.openWidgetWindow({ bubbleType: local, mode: bubbleWindowMode(bubble), selectedRoomId: ops.activeRoomId(), windowId: local });
      else await ops.closeWidgetWindow({ bubbleType: local, windowId: local });
    } catch {
      say({ text: t("settings.msg.bubbleSaveFailed"), tone: "warning", at });
    }
  };
  const toggle = async (bubble: BubbleSetting) => {
    const at = `bubble:${bubble.bubbleType}`;
    const flipped = { ...bubble, enabled: !bubble.enabled };
    setBubbles((list) => list.map((item) => (item.bubbleType === bubble.bubbleType ? flipped : item)));
    say({ text: t("settings.msg.bubbleSaved"), tone: "approved", at });
    if (!SERVICE_TYPES.includes(bubble.bubbleType)) return applyWindow(flipped);
    let answer: unknown;
    try {
      answer = await ops.updateWidgetSettings({ bubbles: [{ bubbleType: bubble.bubbleType, enabled: flipped.enabled, id: bubble.id }] });
    } catch {
      say({ text: t("settings.msg.bubbleSaveFailed"), tone: "warning", at });
      return;
    }
    const answered = toBubbles(answer);
    const own = latest.current;
    if (Array.isArray((answer as { bubbles?: unknown } | null)?.bubbles)) {
      const known = new Set(answered.map((item) => item.bubbleType));
      setBubbles(() => [...answered, ...own.filter((item) => !SERVICE_TYPES.includes(item.bubbleType) && !known.has(item.bubbleType))]);
    }
    await applyWindow(answered.find((item) => item.bubbleType === bubble.bubbleType) ?? flipped);
  };
  return (
    <section class="settings-section" aria-labelledby="settings-bubbles-title">
      <h3 id="settings-bubbles-title">{t("settings.widget.title")}</h3>
      <p>{t("settings.widget.desc")}</p>
      {bubbles.length ? (
        <ul class="settings-list">
          {bubbles.map((bubble) => {
            const key = `settings.bubbleType.${bubble.bubbleType}`;
            // A bubble type the catalogue does not know goes by its own name.
            const label = t(key) === key ? bubble.bubbleType : t(key);
            return (
              <li key={bubble.bubbleType} class="settings-row">
                <span class="settings-row-text">{label}</span>
                <button
                  type="button"
                  role="switch"
                  class="settings-switch"
                  aria-checked={bubble.enabled}
                  aria-label={label}
                  disabled={!ready}
                  onClick={() => void toggle(bubble)}
                >
                  <span class="settings-switch-knob" aria-hidden="true" />
                </button>
                <StatusSpot at={`bubble:${bubble.bubbleType}`} />
              </li>
            );
          })}
        </ul>
      ) : (
        <p class="settings-empty">{t("settings.value.noData")}</p>
      )}
    </section>
  );
}

function FolderSection({ ops, ready, folders, consents, setFolders, setConsents, say: sayAnywhere }: DesktopTabProps) {
  const { t } = useI18n();
  // The buttons under the list, and what no row stands for (a watch event, a row that is gone).
  const say = sayAt(sayAnywhere, "folders");
  const sayRow = (id: string) => sayAt(sayAnywhere, `folder:${id}`);
  const [progress, setProgress] = useState<Record<string, FolderProgress>>({});
  const [panel, setPanel] = useState<{ id: string; deleteUploads: boolean } | null>(null);
  const [removing, setRemoving] = useState<string | null>(null);
  // Actions run past renders: they read the latest rows and consent, not the ones of their start.
  const latest = useRef({ folders, consent: Boolean(consents?.localFolderEnabled) });
  latest.current = { folders, consent: Boolean(consents?.localFolderEnabled) };
  const warn = (result: LocalAdapterResult, at = "folders") => sayAnywhere({ text: resultText(result, t), tone: "warning", at });
  const loops = ops.loops();

  useEffect(() => {
    if (ready && consents?.localFolderEnabled && folders.length) void ops.watchAllManagedFolders();
  }, [ready, consents, folders]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let ended = false;
    ops
      .listenWatchEvents((event) => {
        say({ text: t("settings.msg.folderWatchDetected", { count: event?.changedCount ?? 0 }), tone: "approved" });
        if (event?.localFolderId) void loadProgress(event.localFolderId, true);
      })
      .then((unsubscribe) => (ended ? unsubscribe() : (stop = unsubscribe)));
    return () => {
      ended = true;
      stop?.();
    };
  }, []);

  const loadProgress = async (localFolderId: string, quiet: boolean) => {
    const result = await ops.folderProgress({ consentGranted: latest.current.consent, localFolderId });
    if (result.status === "ready") {
      const data = (result.data ?? {}) as FolderProgress;
      setProgress((all) => ({ ...all, [localFolderId]: data }));
      if (!quiet)
        sayRow(localFolderId)({
          text: t("settings.msg.indexProgress", { indexed: data.indexedFiles ?? 0, total: data.totalFiles ?? 0, pending: data.pendingEventCount ?? 0 }),
          tone: "approved",
        });
    } else if (!quiet) warn(result, `folder:${localFolderId}`);
  };

  const select = async () => {
    const consentWas = latest.current.consent;
    const picked = await ops.selectFolder({ consentGranted: true });
    if (picked.status !== "ready") return warn(picked);
    // Nothing of the folder goes to the service before the consent is stored there.
    let consentStored = consentWas;
    if (!consentWas) {
      try {
        const saved = await ops.updatePrivacyConsents({ localFolderEnabled: true });
        setConsents(saved);
        consentStored = Boolean(saved.localFolderEnabled);
        if (consentStored) loops.notifyManagedFolderConsentChanged(true);
      } catch {
        // The folder is chosen either way; the consent can be given on the privacy tab.
      }
    }
    const chosen = (picked.data ?? {}) as { localFolderId?: string; path?: string; name?: string };
    const now = new Date().toISOString();
    const id = String(chosen.localFolderId ?? "");
    setFolders((rows) =>
      withChosenFolder(rows, { createdAt: now, id, localPath: chosen.path ?? null, name: String(chosen.name ?? ""), syncEnabled: true, updatedAt: now }),
    );
    const scan = await ops.scanFolder({ consentGranted: true, localFolderId: id });
    const watch = await ops.watchFolder({ consentGranted: true, localFolderId: id });
    if (!consentStored) {
      void loadProgress(id, true);
      return say({ text: t("local.folder.consentNotSaved"), tone: "warning" });
    }
    const sync = await loops.syncPersonalLocalFileEventsToServer({ consentGranted: true, limit: 20, localFolderId: id });
    void ops.watchAllManagedFolders();
    void loadProgress(id, true);
    if (scan.status !== "ready") return warn(scan);
    if (watch.status !== "ready" && (watch.status as string) !== "pending") return warn(watch);
    if (sync.status !== "ready") return warn(sync);
    const changed = (scan.data as { changedCount?: number } | null)?.changedCount ?? 0;
    say({ text: `${t("settings.msg.folderChanges", { count: changed })} / ${t("settings.msg.watchOn")} / ${resultText(sync, t)}`, tone: "approved" });
  };

  const toggleSync = async (row: FolderRow) => {
    const result = await ops.setFolderSync({ consentGranted: latest.current.consent, enabled: !row.syncEnabled, localFolderId: row.id });
    if (result.status !== "ready") return warn(result, `folder:${row.id}`);
    const reply = (result.data ?? {}) as { syncEnabled?: boolean; updatedAt?: string; pendingEventCount?: number };
    const enabled = Boolean(reply.syncEnabled);
    setFolders((rows) => rows.map((item) => (item.id === row.id ? { ...item, syncEnabled: enabled, updatedAt: reply.updatedAt ?? item.updatedAt } : item)));
    sayRow(row.id)({ text: enabled ? t("settings.msg.syncOn", { pending: reply.pendingEventCount ?? 0 }) : t("settings.msg.syncOff"), tone: "approved" });
    if (enabled) void ops.watchAllManagedFolders();
    await loadProgress(row.id, false);
  };

  const scan = async (only?: FolderRow) => {
    const at = only ? `folder:${only.id}` : "folders";
    const targets = only ? [only] : latest.current.folders;
    if (!targets.length) return sayAnywhere({ text: t("settings.msg.selectFolderFirst"), tone: "warning", at });
    const results = await Promise.all(targets.map((row) => ops.scanFolder({ consentGranted: latest.current.consent, localFolderId: row.id })));
    for (const row of targets) void loadProgress(row.id, true);
    const failed = results.find((result) => result.status !== "ready");
    if (failed) return warn(failed, at);
    const count = results.reduce((sum, result) => sum + ((result.status === "ready" && (result.data as { changedCount?: number })?.changedCount) || 0), 0);
    sayAnywhere({ text: t("settings.msg.folderChanges", { count }), tone: "approved", at });
  };

  const watch = async () => {
    const rows = latest.current.folders;
    if (!rows.length) return say({ text: t("settings.msg.selectFolderFirst"), tone: "warning" });
    if (!latest.current.consent) return warn(await ops.watchFolder({ consentGranted: false, localFolderId: rows[0].id }));
    if (await ops.watchAllManagedFolders()) say({ text: t("settings.msg.watchOn"), tone: "approved" });
    else say({ text: t("settings.msg.availableInApp"), tone: "warning" });
  };

  const disconnect = async (row: FolderRow, deleteUploads: boolean) => {
    setRemoving(row.id);
    try {
      const result = await ops.removeFolder({ localFolderId: row.id });
      if (result.status !== "ready") return warn(result, `folder:${row.id}`);
      setFolders((rows) => rows.filter((item) => item.id !== row.id));
      setProgress(({ [row.id]: _gone, ...rest }) => rest);
      setPanel(null);
      if (!deleteUploads) return say({ text: t("settings.msg.folderRemovedKeepUploads"), tone: "approved" });
      if (!row.localPath) return say({ text: t("settings.msg.folderRemovedDeleteUnavailable"), tone: "warning" });
      const cleanup = await loops.deletePersonalFolderResourcesOnServer({ folderPath: row.localPath });
      if (cleanup.status !== "ready") return warn(cleanup);
      const { deletedCount = 0, failedCount = 0 } = cleanup.data ?? ({} as { deletedCount?: number; failedCount?: number });
      if (failedCount > 0)
        say({ text: t("settings.msg.folderRemovedDeletePartial", { deleted: deletedCount, failed: failedCount }), tone: "warning" });
      else say({ text: t("settings.msg.folderRemovedDeleted", { deleted: deletedCount }), tone: "approved" });
    } finally {
      setRemoving(null);
    }
  };

  return (
    <section class="settings-section" aria-labelledby="settings-folders-title">
      <h3 id="settings-folders-title">{t("settings.desktop.folders")}</h3>
      <p>{t("settings.folders.reconnectPolicy")}</p>
      {folders.length ? (
        <ul class="settings-list">
          {folders.map((row) => {
            const known = progress[row.id];
            const busy = removing === row.id;
            const open = panel?.id === row.id;
            return (
              <li key={row.id} class="settings-folder" data-folder={row.id}>
                <div class="settings-row">
                  <div class="settings-row-text">
                    <strong class="settings-folder-name">{row.name}</strong>
                    <span class="settings-folder-path">
                      {row.localPath ?? t("settings.folders.localPathAppOnly")}
                      {known
                        ? `${SEPARATOR}${t("settings.folders.inlineProgress", { percent: known.progressPercent ?? 0, pending: known.pendingEventCount ?? 0 })}`
                        : ""}
                    </span>
                  </div>
                  <div class="settings-actions">
                    <button
                      type="button"
                      role="switch"
                      class="settings-switch"
                      aria-checked={row.syncEnabled}
                      aria-label={`${row.name} ${t(row.syncEnabled ? "settings.folders.syncDisable" : "settings.folders.syncEnable")}`}
                      disabled={busy}
                      onClick={() => void toggleSync(row)}
                    >
                      <span class="settings-switch-knob" aria-hidden="true" />
                    </button>
                    <button type="button" class="button" disabled={busy} onClick={() => void loadProgress(row.id, false)}>
                      {t("settings.folders.progress")}
                    </button>
                    <button type="button" class="button" disabled={busy} onClick={() => void scan(row)}>
                      {t("settings.folders.scan")}
                    </button>
                    <button
                      type="button"
                      class="button"
                      aria-expanded={open}
                      aria-busy={busy}
                      disabled={busy}
                      onClick={() => setPanel(open ? null : { id: row.id, deleteUploads: false })}
                    >
                      {t("settings.folders.disconnect")}
                    </button>
                  </div>
                </div>
                <StatusSpot at={`folder:${row.id}`} />
                {open && (
                  <div class="settings-panel" role="group" aria-label={`${row.name} ${t("settings.folders.disconnect")}`}>
                    <p>{t("settings.folders.disconnectConfirmBody")}</p>
                    <label class="settings-check">
                      <input
                        type="checkbox"
                        checked={panel.deleteUploads}
                        onChange={(event) => setPanel({ id: row.id, deleteUploads: (event.currentTarget as HTMLInputElement).checked })}
                      />
                      <span>{t("settings.folders.disconnectDeleteServer")}</span>
                    </label>
                    <div class="settings-actions">
                      <button type="button" class="button is-danger" aria-busy={busy} disabled={busy} onClick={() => void disconnect(row, panel.deleteUploads)}>
                        {t("settings.folders.disconnectConfirm")}
                      </button>
                      <button type="button" class="button" onClick={() => setPanel(null)}>
                        {t("common.cancel")}
                      </button>
                    </div>
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      ) : (
        <p class="settings-empty">{t("settings.folders.noFolder")}</p>
      )}
      <div class="settings-actions settings-footer">
        <button type="button" class="button is-primary" disabled={!ready} onClick={() => void select()}>
          {t("settings.folders.selectFolder")}
        </button>
        <button type="button" class="button" disabled={!ready} onClick={() => void scan()}>
          {t("settings.folders.scan")}
        </button>
        <button type="button" class="button" disabled={!ready} onClick={() => void watch()}>
          {t("settings.folders.watch")}
        </button>
        <StatusSpot at="folders" />
      </div>
    </section>
  );
}

function DeviceData({ ops, consents, folders, say }: DesktopTabProps) {
  const { t } = useI18n();
  const [latestBackupId, setLatestBackupId] = useState<string | null>(null);
  const [restoreText, setRestoreText] = useState<string | null>(null);
  const latest = useRef({ folders, consent: Boolean(consents?.localFolderEnabled) });
  latest.current = { folders, consent: Boolean(consents?.localFolderEnabled) };
  const warn = (result: LocalAdapterResult, at: string) => say({ text: resultText(result, t), tone: "warning", at });

  useEffect(() => {
    ops.listBackups().then((result) => {
      if (result.status !== "ready") return;
      const backups = result.data?.backups ?? [];
      setLatestBackupId(result.data?.latestBackupId ?? null);
      setRestoreText(backups.length ? t("settings.msg.backupManifest", { count: backups.length, fileName: backups[0].fileName }) : t("settings.msg.backupNone"));
    });
  }, []);

  const check = async () => {
    const result = await ops.checkIntegrity();
    if (result.status !== "ready") return warn(result, "device:check");
    say({ ...integrityMessage(result.data ?? {}, t), at: "device:check" });
  };
  const backup = async () => {
    const result = await ops.backup();
    if (result.status !== "ready") return warn(result, "device:backup");
    const made = result.data ?? ({} as Partial<typeof result.data>);
    if (made.backupId) setLatestBackupId(made.backupId);
    setRestoreText(t("settings.msg.backupRecent", { fileName: made.fileName ?? "" }));
    say({ text: t("settings.msg.backupCreated", { fileName: made.fileName ?? "" }), tone: "approved", at: "device:backup" });
  };
  const restore = async () => {
    if (!latestBackupId) return say({ text: t("settings.msg.backupNeeded"), tone: "warning", at: "device:restore" });
    const result = await ops.restore(latestBackupId);
    if (result.status !== "ready") return warn(result, "device:restore");
    say({ text: t(result.data?.requiresRestart ? "settings.msg.restoreQueued" : "settings.msg.restoreDone"), tone: "approved", at: "device:restore" });
  };
  const outbox = async () => {
    const consentGranted = latest.current.consent;
    const sync = await ops.loops().syncPersonalLocalFileEventsToServer({ consentGranted });
    if (sync.status !== "ready") return warn(sync, "device:outbox");
    for (const row of latest.current.folders) void ops.folderProgress({ consentGranted, localFolderId: row.id });
    const status = await ops.analysisStatus({ consentGranted, maxAttempts: 3 });
    let text = resultText(sync, t);
    let statusFailed = 0;
    if (status.status === "ready") {
      const data = (status.data ?? {}) as Record<string, any>;
      statusFailed = Number(data.failedCount ?? 0);
      const parts = [
        `analysis pending ${data.pendingCount ?? 0}`,
        `failed ${data.failedCount ?? 0}`,
        `retryable ${data.retryableFailedCount ?? 0}`,
        `synced ${data.syncedCount ?? 0}`,
      ];
      // The parts are English in every language, and the error is the system's own text.
      if (data.latestErrorMessage) parts.push(`latest error: ${data.latestErrorMessage}`);
      text = `${text} / ${parts.join(" / ")}`;
    }
    const warned = Number(sync.data?.analysisFailedCount ?? 0) > 0 || statusFailed > 0;
    say({ text, tone: warned ? "warning" : "approved", at: "device:outbox" });
  };

  const rows: { id: string; title: string; desc: string; action: string; run(): Promise<void>; disabled?: boolean }[] = [
    { id: "check", title: t("settings.backup.checkCache"), desc: t("settings.backup.checkCacheDesc"), action: t("settings.value.check"), run: check },
    { id: "backup", title: t("settings.backup.create"), desc: t("settings.backup.createDesc"), action: t("settings.value.backup"), run: backup },
    {
      id: "restore",
      title: t("settings.backup.restore"),
      desc: restoreText ?? t(latestBackupId ? "settings.backup.restoreReady" : "settings.backup.restoreNeed"),
      action: t("settings.value.restore"),
      run: restore,
      disabled: !latestBackupId,
    },
    { id: "outbox", title: t("settings.backup.outbox"), desc: t("settings.backup.outboxDesc"), action: t("settings.value.confirm"), run: outbox },
  ];
  return (
    <section class="settings-section" aria-labelledby="settings-device-title">
      <h3 id="settings-device-title">{t("settings.backup.title")}</h3>
      <ul class="settings-list">
        {rows.map((row) => (
          <li key={row.id} class="settings-row" data-device-row={row.id}>
            <div class="settings-row-text">
              <strong id={`settings-device-${row.id}`}>{row.title}</strong>
              <span id={`settings-device-${row.id}-desc`}>{row.desc}</span>
            </div>
            <button
              type="button"
              class="button"
              aria-describedby={`settings-device-${row.id} settings-device-${row.id}-desc`}
              disabled={row.disabled}
              onClick={() => void row.run()}
            >
              {row.action}
            </button>
            <StatusSpot at={`device:${row.id}`} />
          </li>
        ))}
      </ul>
    </section>
  );
}
