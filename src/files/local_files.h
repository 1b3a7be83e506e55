#pragma once

// The bodies of the managed-folder and file-index commands, for the command table.
#include "files/file_event_results.h"       // mark_local_file_events_synced
#include "files/file_event_staging.h"       // stage_local_file_events_for_sync
#include "files/folder_scan.h"              // scan_managed_folder, reindex_file
#include "files/index_progress.h"           // open_local_file, get_index_progress
#include "files/local_file_preview.h"       // read_local_file_preview
#include "files/local_file_search.h"        // search_local_files
#include "files/managed_folder_registry.h"  // select_managed_folder, list_managed_folders, set_folder_sync
#include "files/managed_folder_removal.h"   // remove_managed_folder
#include "files/managed_folder_watchers.h"  // watch_managed_folder, watch_all_managed_folders, unwatch_all_managed_folders
#include "files/resource_lookup.h"          // find_local_file_by_resource_id
#include "files/server_reconcile.h"         // reconcile_local_files_with_server
#include "files/sync_counts.h"              // flush_sync_outbox
