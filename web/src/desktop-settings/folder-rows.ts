// The managed folders as the desktop tab keeps them: one row per folder, in the shell's order.
import type { LocalAdapterResult } from "@/shell/bridge/adapters";

export interface FolderRow {
  createdAt: string | null;
  id: string;
  localPath: string | null;
  name: string;
  syncEnabled: boolean;
  updatedAt: string | null;
}

export function toFolderRows(result: LocalAdapterResult<any>): FolderRow[] {
  if (result.status !== "ready") return [];
  const list = Array.isArray(result.data) ? result.data : Array.isArray(result.data?.folders) ? result.data.folders : [];
  return list.map((folder: Record<string, any>) => ({
    createdAt: folder.createdAt ?? null,
    id: String(folder.localFolderId ?? folder.id ?? ""),
    localPath: folder.path ?? folder.localPath ?? null,
    name: String(folder.name ?? ""),
    syncEnabled: Boolean(folder.syncEnabled),
    updatedAt: folder.updatedAt ?? null,
  }));
}

// A newly chosen folder goes first; the row it replaces, if any, goes.
export function withChosenFolder(rows: readonly FolderRow[], chosen: FolderRow): FolderRow[] {
  return [chosen, ...rows.filter((row) => row.id !== chosen.id)];
}
