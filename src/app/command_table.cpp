/*
 * Holds the list of commands and finds one by its name. command_table() builds the rows on first
 * use and hands out the same vector from then on; find_command() builds a hash index over that
 * vector on its own first use and answers from it. The index owns no rows: it stores pointers into
 * the vector and views of the names, so the vector must be complete before the index is built and
 * must not change afterwards.
 */
#include "app/command_table.h"

#include <unordered_map>

#include "app/command_wrappers.h"

namespace teroa::app {

namespace {

// Rows are filled by position: name, argument source, input type name, state keys, reply
// description, way of running, wrapper pointer. The input type name is empty where the source is
// none, url or count, and given where it is input or optional_input. For example,
// open_external_url takes url, so its type name is empty; it also names no state and replies null.
// Reply descriptions are free text, as "null; the program then exits" shows for quit_app. The
// using enum lines let rows name enumerators bare, so the two enumerations must not share an
// enumerator name.
std::vector<CommandSpec> build_table() {
    using enum ArgSource;
    using enum Runs;
    // clang-format off
    return {
        // shell
        {"get_authenticated_surfaces_enabled", none, "", {"authState"}, "boolean", call, &wrappers::get_authenticated_surfaces_enabled},
        {"open_external_url", url, "", {}, "null", call, &wrappers::open_external_url},
        {"quit_app", none, "", {"app", "state"}, "null; the program then exits", call, &wrappers::quit_app},
        {"set_authenticated_surfaces_enabled", input, "AuthenticatedSurfacesInput", {"authState"}, "boolean", call, &wrappers::set_authenticated_surfaces_enabled},
        // windows and desktop widget
        {"app_ready", optional_input, "AppReadyInput", {"app", "window", "monitorState", "state"}, "text", call, &wrappers::app_ready},
        {"arrange_widget_windows", optional_input, "ArrangeWidgetWindowsInput", {"app", "monitorState", "state"}, "list of WidgetWindowState", call, nullptr},
        {"close_all_widget_windows", none, "", {"app", "state"}, "number", call, nullptr},
        {"close_onboarding_overlay", none, "", {"app"}, "null", call, nullptr},
        {"close_widget_window", optional_input, "WidgetWindowTargetInput", {"app", "monitorState", "state", "authState"}, "WidgetWindowState", call, nullptr},
        {"drag_widget_bar_window", input, "WidgetBarDragInput", {"app", "window", "state"}, "WidgetBarPlacementReply", call, nullptr},
        {"get_preferred_app_monitor", none, "", {"app", "monitorState"}, "AppMonitorList", call, &wrappers::get_preferred_app_monitor},
        {"get_widget_bar_items", none, "", {"state"}, "list of WidgetWindowState", call, &wrappers::get_widget_bar_items},
        {"get_widget_window_state", optional_input, "WidgetWindowTargetInput", {"state"}, "WidgetWindowState", call, nullptr},
        {"list_app_monitors", none, "", {"app", "monitorState"}, "AppMonitorList", call, &wrappers::list_app_monitors},
        {"move_widget_windows_to_monitor", input, "MoveWidgetWindowsToMonitorInput", {"app", "monitorState", "state"}, "list of WidgetWindowState", call, nullptr},
        {"notify_widget_drag_started", none, "", {"window"}, "null", call, &wrappers::notify_widget_drag_started},
        {"notify_widget_pointer_seen", none, "", {"window"}, "null", call, &wrappers::notify_widget_pointer_seen},
        {"open_main_window_route", input, "MainWindowRouteInput", {"app", "monitorState"}, "text", call, &wrappers::open_main_window_route},
        {"open_onboarding_overlay", none, "", {"app", "monitorState"}, "null", call, nullptr},
        {"open_widget_window", optional_input, "WidgetWindowOpenInput", {"app", "monitorState", "state", "authState"}, "WidgetWindowState", task, nullptr},
        {"open_widget_windows", input, "WidgetWindowsOpenInput", {"app", "monitorState", "state", "authState"}, "list of WidgetWindowState", task, nullptr},
        {"register_widget_shortcut", input, "WidgetShortcutInput", {"app", "state"}, "WidgetWindowState", call, nullptr},
        {"resize_widget_window", input, "WidgetWindowResizeInput", {"app", "db", "state"}, "WidgetWindowState", call, nullptr},
        {"seed_widget_bar_items", optional_input, "WidgetRoomContextInput", {"app", "state"}, "list of WidgetWindowState", call, &wrappers::seed_widget_bar_items},
        {"set_app_badge_count", count, "", {"app"}, "null", call, &wrappers::set_app_badge_count},
        {"set_preferred_app_monitor", input, "AppMonitorPreferenceInput", {"app", "monitorState", "state"}, "AppMonitorList", call, &wrappers::set_preferred_app_monitor},
        {"set_widget_always_on_top", input, "WidgetBooleanInput", {"app", "monitorState", "state"}, "WidgetWindowState", call, nullptr},
        {"set_widget_bar_preview_placement", input, "WidgetBarPreviewPlacementInput", {"app", "window", "state"}, "WidgetBarPlacementReply", call, nullptr},
        {"set_widget_click_through", input, "WidgetBooleanInput", {"app", "monitorState", "state"}, "WidgetWindowState", call, nullptr},
        {"set_widget_floats_over_fullscreen", input, "WidgetBooleanInput", {"app", "state"}, "null", call, nullptr},
        {"set_widget_interactive_rects", input, "WidgetInteractiveRectsInput", {"app", "window"}, "null", call, &wrappers::set_widget_interactive_rects},
        {"set_widget_room_context", input, "WidgetRoomContextInput", {"app", "state"}, "list of WidgetWindowState", call, &wrappers::set_widget_room_context},
        {"set_widget_window_mode", input, "WidgetWindowModeInput", {"app", "monitorState", "state"}, "WidgetWindowState", call, nullptr},
        {"set_widget_window_position", input, "WidgetWindowPositionInput", {"app", "monitorState", "state"}, "WidgetWindowState", call, nullptr},
        {"show_main_window", optional_input, "MainWindowShowInput", {"app"}, "null", call, &wrappers::show_main_window},
        {"toggle_widget_dock_orb", optional_input, "WidgetBooleanInput", {"app", "state"}, "WidgetWindowState", call, nullptr},
        {"toggle_widget_window", optional_input, "WidgetWindowTargetInput", {"app", "monitorState", "state", "authState"}, "WidgetWindowState", call, nullptr},
        {"update_widget_tray_state", input, "WidgetBooleanInput", {"app", "state"}, "WidgetWindowState", call, nullptr},
        // sign-in
        {"callback_tauri_google_oauth", input, "TauriGoogleCallbackInput", {}, "any JSON value", call, &wrappers::callback_tauri_google_oauth},
        {"complete_tauri_google_oauth", input, "TauriGoogleCompleteOauthInput", {"app", "db"}, "JSON object", call, &wrappers::complete_tauri_google_oauth},
        {"get_tauri_google_authorization_url", input, "TauriGoogleApiInput", {}, "TauriGoogleAuthorizeResponse", call, &wrappers::get_tauri_google_authorization_url},
        {"start_tauri_google_oauth_loopback", input, "TauriGoogleOauthLoopbackInput", {"app"}, "GoogleOauthLoopbackResult", call, &wrappers::start_tauri_google_oauth_loopback},
        // local store
        {"backup_local_sqlite", none, "", {"app", "state"}, "LocalSqliteBackupRecord", call, &wrappers::backup_local_sqlite},
        {"check_local_sqlite_integrity", none, "", {"state"}, "LocalSqliteIntegrityReport", call, &wrappers::check_local_sqlite_integrity},
        {"clear_active_project_room", none, "", {"state"}, "null", call, &wrappers::clear_active_project_room},
        {"clear_tauri_auth_session", none, "", {"state"}, "null", call, &wrappers::clear_tauri_auth_session},
        {"list_local_sqlite_backups", none, "", {"state"}, "LocalSqliteBackupList", call, &wrappers::list_local_sqlite_backups},
        {"read_active_project_room", none, "", {"state"}, "ActiveProjectRoomRecord or null", call, &wrappers::read_active_project_room},
        {"read_local_agent_messages", input, "LocalAgentMessageReadInput", {"state"}, "LocalAgentMessageReadResult", call, &wrappers::read_local_agent_messages},
        {"read_room_messages", input, "LocalRoomMessageReadInput", {"state"}, "LocalRoomMessageReadResult", call, &wrappers::read_room_messages},
        {"read_tauri_auth_session", none, "", {"state"}, "AuthSessionRecord or null", call, &wrappers::read_tauri_auth_session},
        {"read_widget_pref", input, "WidgetPrefReadInput", {"state"}, "WidgetPrefRecord or null", call, &wrappers::read_widget_pref},
        {"read_widget_summary_cache", optional_input, "WidgetSummaryCacheReadInput", {"state"}, "WidgetSummaryCacheRecord or null", call, &wrappers::read_widget_summary_cache},
        {"record_timer_state", input, "TimerStateRecordInput", {"state"}, "TimerStateRecordResult", call, &wrappers::record_timer_state},
        {"recover_timer_state", none, "", {"state"}, "TimerStateRecoverResult", call, &wrappers::recover_timer_state},
        {"restore_local_sqlite_backup", input, "LocalBackupRestoreInput", {"app", "state"}, "LocalSqliteRestoreResult", call, &wrappers::restore_local_sqlite_backup},
        {"store_active_project_room", input, "ActiveProjectRoomStoreInput", {"state"}, "ActiveProjectRoomRecord", call, &wrappers::store_active_project_room},
        {"store_local_agent_messages", input, "LocalAgentMessageStoreInput", {"state"}, "LocalAgentMessageStoreResult", call, &wrappers::store_local_agent_messages},
        {"store_local_agent_suggestions", input, "LocalAgentSuggestionStoreInput", {"state"}, "LocalAgentSuggestionStoreResult", call, &wrappers::store_local_agent_suggestions},
        {"store_tauri_auth_session", input, "AuthSessionStoreInput", {"state"}, "AuthSessionRecord", call, &wrappers::store_tauri_auth_session},
        {"store_widget_pref", input, "WidgetPrefStoreInput", {"state"}, "null", call, &wrappers::store_widget_pref},
        {"store_widget_summary_cache", input, "WidgetSummaryCacheStoreInput", {"state"}, "WidgetSummaryCacheRecord", call, &wrappers::store_widget_summary_cache},
        {"sync_room_messages", input, "LocalRoomMessageSyncInput", {"state"}, "LocalRoomMessageSyncResult", call, &wrappers::sync_room_messages},
        // managed folders and file index
        {"find_local_file_by_resource_id", input, "LocalFileByResourceIdInput", {"state"}, "LocalFileResourceRecord or null", call, &wrappers::find_local_file_by_resource_id},
        {"flush_sync_outbox", none, "", {"state"}, "object with failedCount, flushedAt, pendingCount, sentCount", call, &wrappers::flush_sync_outbox},
        {"get_index_progress", input, "ManagedFolderCommandInput", {"state"}, "ManagedFolderIndexProgress", call, &wrappers::get_index_progress},
        {"list_managed_folders", none, "", {"state"}, "object with folders, loadedAt", call, &wrappers::list_managed_folders},
        {"mark_local_file_events_synced", input, "LocalFileEventsMarkSyncedInput", {"state"}, "SyncMarkResult", call, &wrappers::mark_local_file_events_synced},
        {"open_local_file", input, "LocalFileOpenInput", {"state"}, "object with localFileId, name, openedAt, path", call, &wrappers::open_local_file},
        {"reconcile_local_files_with_server", input, "LocalFilesServerReconcileInput", {"state"}, "object with completedAt, resetCount", call, &wrappers::reconcile_local_files_with_server},
        {"reindex_file", input, "LocalFileReindexInput", {"state"}, "object with changed, checksum, localFileId, localFolderId, name, path, reindexedAt, status", call, &wrappers::reindex_file},
        {"remove_managed_folder", input, "ManagedFolderCommandInput", {"state", "watchers"}, "object with localFolderId, removedAt, status", call, &wrappers::remove_managed_folder},
        {"scan_managed_folder", input, "ManagedFolderCommandInput", {"state"}, "object with changedCount, localFolderId, scannedAt", call, &wrappers::scan_managed_folder},
        {"search_local_files", input, "LocalFileSearchInput", {"state"}, "object with items", call, &wrappers::search_local_files},
        {"select_managed_folder", optional_input, "SelectManagedFolderInput", {"app", "state"}, "object with localFolderId, name, path", task, &wrappers::select_managed_folder},
        {"set_folder_sync", input, "ManagedFolderSyncInput", {"state"}, "object with localFolderId, pendingEventCount, syncEnabled, updatedAt", call, &wrappers::set_folder_sync},
        {"stage_local_file_events_for_sync", optional_input, "LocalFileEventsSyncStageInput", {"state"}, "object with events, stagedAt", call, &wrappers::stage_local_file_events_for_sync},
        {"unwatch_all_managed_folders", none, "", {"watchers"}, "object with stoppedCount, stoppedFolderIds", call, &wrappers::unwatch_all_managed_folders},
        {"watch_all_managed_folders", none, "", {"app", "state", "watchers"}, "object with activeFolderCount, skippedCount, skippedFolderIds, watchedCount, watchedFolderIds", call, &wrappers::watch_all_managed_folders},
        {"watch_managed_folder", input, "ManagedFolderCommandInput", {"app", "state", "watchers"}, "object with localFolderId, watching", call, &wrappers::watch_managed_folder},
        // document text and key sentences
        {"extract_local_file_key_sentences", input, "LocalFileKeySentenceInput", {"state"}, "LocalFileKeySentenceResult", call, &wrappers::extract_local_file_key_sentences},
        {"get_local_file_analysis_status", optional_input, "LocalFileAnalysisStatusInput", {"state"}, "LocalFileAnalysisStatus", call, &wrappers::get_local_file_analysis_status},
        {"mark_local_file_analyses_sent", input, "LocalFileAnalysesMarkInput", {"state"}, "SyncMarkResult", call, &wrappers::mark_local_file_analyses_sent},
        {"read_local_file_preview", input, "LocalFilePreviewInput", {"state"}, "LocalFilePreview", call, &wrappers::read_local_file_preview},
        {"stage_local_file_analysis_backfill", optional_input, "LocalFileAnalysisBackfillStageInput", {"state"}, "object with candidates, stagedAt", call, &wrappers::stage_local_file_analysis_backfill},
        // usage and activity tracking
        {"get_or_create_widget_usage_device_id", none, "", {"state"}, "WidgetUsageDeviceIdResult", call, &wrappers::get_or_create_widget_usage_device_id},
        {"mark_activity_context_synced", input, "ActivityContextSyncInput", {"state"}, "ActivityContextMarkResult", call, &wrappers::mark_activity_context_synced},
        {"mark_widget_usage_summary_failed", input, "WidgetUsageSummaryMarkFailedInput", {"state"}, "WidgetUsageSummaryMarkFailedResult", call, &wrappers::mark_widget_usage_summary_failed},
        {"mark_widget_usage_summary_synced", input, "WidgetUsageSummaryMarkSyncedInput", {"state"}, "WidgetUsageSummaryMarkSyncedResult", call, &wrappers::mark_widget_usage_summary_synced},
        {"read_activity_context", none, "", {"state"}, "ActivityContextSnapshot", call, &wrappers::read_activity_context},
        {"record_activity_context", input, "ActivityContextRecordInput", {"state"}, "ActivityContextRecordResult", call, &wrappers::record_activity_context},
        {"record_widget_usage_event", input, "WidgetUsageEventInput", {"state"}, "WidgetUsageEventRecordResult", call, &wrappers::record_widget_usage_event},
        {"rollup_widget_usage", optional_input, "WidgetUsageRollupInput", {"state"}, "list of WidgetUsageRollupRecord", call, &wrappers::rollup_widget_usage},
        {"set_activity_context_consent", input, "ActivityContextConsentInput", {}, "ActivityContextConsentResult", call, &wrappers::set_activity_context_consent},
        {"stage_activity_contexts_for_sync", optional_input, "ActivityContextSyncStageInput", {"state"}, "ActivityContextStageResult", call, &wrappers::stage_activity_contexts_for_sync},
        {"sync_widget_usage_summary", optional_input, "WidgetUsageSummarySyncInput", {"state"}, "WidgetUsageSummarySyncResult", call, &wrappers::sync_widget_usage_summary},
    };
    // clang-format on
}

}  // namespace

// Rows come back in the order written above: grouped by area, alphabetical by name within each
// group. The name lookup does not depend on that order, but a caller that walks the vector sees
// it. A new command needs its row in build_table() and no second entry for the lookup, because
// find_command() makes its index from this same vector. The vector is const, so callers cannot
// add, remove or reorder rows and thereby move the objects that the index points to.
const std::vector<CommandSpec>& command_table() {
    // A function-local static is initialised when control first reaches it, and the language makes
    // other threads wait until that is done, so concurrent first calls still share one table.
    // Building it on demand also means that code running during static initialisation in another
    // source file gets a full table, which a namespace-scope vector would not guarantee. If
    // building throws, the static stays uninitialised and the next call tries again.
    static const std::vector<CommandSpec> table = build_table();
    return table;
}

// The match is exact and case-sensitive, with no trimming: "quit_app" finds its row, while
// "Quit_App", "quit_app " and an empty name give a null pointer. Callers must test for null before
// reading the row. The result points into the shared table, so the caller must not delete it, and
// it stays valid after the text behind `name` is gone, since the row does not refer to the
// caller's text.
const CommandSpec* find_command(std::string_view name) {
    // The keys are views of the names held for the table's rows, so building the index copies no
    // name text. That works only because the table outlives the index: the initialiser calls
    // command_table(), so the table finishes construction first and, as statics are destroyed in
    // reverse order, is destroyed last. Filling the index from a temporary vector would leave both
    // its pointers and its views dangling. Like the table, the index is built once, even when
    // several threads make the first call together.
    static const std::unordered_map<std::string_view, const CommandSpec*> by_name = [] {
        std::unordered_map<std::string_view, const CommandSpec*> map;
        // The loop variable has to be a reference: its address is stored, and the address of a
        // by-value copy would dangle after each pass. emplace leaves an existing key alone, so if
        // two rows ever had the same name, the earlier one would be found and the later one would
        // be unreachable here without any error, though still present in command_table(). Names
        // must therefore be unique across the whole table, not just within one group.
        for (const CommandSpec& spec : command_table())
            map.emplace(spec.name, &spec);
        // Building the map in a lambda lets the static be const: after this return nothing inserts
        // into it, so concurrent lookups need no lock.
        return map;
    }();
    // The key type is already a string view, so the search makes no string from `name` and
    // allocates nothing for it. The caller's text needs to stay alive only during this call. The
    // cost is a hash of the name plus, on average, a constant number of comparisons, however many
    // rows the table has.
    auto found = by_name.find(name);
    // Null here means only that no row has this name. A row that is found can itself hold a null
    // wrapper pointer: "close_all_widget_windows" returns a valid row whose last column is
    // nullptr, while "get_widget_bar_items" returns one with a function. Code that wants to run
    // the command has to test both, first the row and then its wrapper.
    return found == by_name.end() ? nullptr : found->second;
}

}  // namespace teroa::app
