// The local database's backups and check, as local adapter results.
import { runTauriAdapter } from "@/shell/bridge/adapters";
import { invokeTauriCommand } from "@/shell/bridge/commands";
import type { IntegrityReport } from "./desktop-format";

export interface LocalBackupRecord {
  backupId: string;
  createdAt?: string;
  fileName: string;
  sizeBytes?: number;
}

export const listLocalSqliteBackups = () =>
  runTauriAdapter<{ backups?: LocalBackupRecord[]; latestBackupId?: string | null }>("list_local_sqlite_backups", () =>
    invokeTauriCommand("list_local_sqlite_backups"),
  );
export const checkLocalSqliteIntegrity = () =>
  runTauriAdapter<IntegrityReport>("check_local_sqlite_integrity", () => invokeTauriCommand("check_local_sqlite_integrity"));
export const backupLocalSqlite = () =>
  runTauriAdapter<LocalBackupRecord>("backup_local_sqlite", () => invokeTauriCommand("backup_local_sqlite"));
export const restoreLocalSqliteBackup = (backupId: string) =>
  runTauriAdapter<{ backupId?: string; requiresRestart?: boolean }>("restore_local_sqlite_backup", () =>
    invokeTauriCommand("restore_local_sqlite_backup", { input: { backupId } }),
  );
