/*
 * Declares the functions through which a page's command reaches the code that does the work. They
 * share the CommandWrapper signature, so a row of the command table can point at one and
 * dispatch_to can run it without knowing which it is. run_wrapper builds the CommandCall just
 * before the wrapper runs and drops it afterwards, and the returned CommandReply alone decides
 * whether the page's call resolves or rejects. Rows marked as tasks run from the app's workers, so
 * a wrapper must not count on its caller's thread.
 */
#pragma once

#include "app/command_call.h"

// One wrapper per routed command: it takes the state objects in the table's order, decodes the
// page's argument, calls the body and encodes its reply.
namespace teroa::app::wrappers {

// This getter and its setter are both named in non_blocking_commands, so the loop thread may
// answer them itself. Work that waits on the disk, the database lock or the network cannot be
// added to either without taking its name off that list.
CommandReply get_authenticated_surfaces_enabled(CommandCall& call);
CommandReply set_authenticated_surfaces_enabled(CommandCall& call);
// The body saves the widget layout before it closes the widgets and exits. If the save fails it
// returns that error at once, so the app keeps running and the page's call is rejected.
CommandReply quit_app(CommandCall& call);
CommandReply open_external_url(CommandCall& call);

// Windows: monitors and the main window.
CommandReply list_app_monitors(CommandCall& call);
CommandReply get_preferred_app_monitor(CommandCall& call);
CommandReply set_preferred_app_monitor(CommandCall& call);
CommandReply show_main_window(CommandCall& call);
CommandReply open_main_window_route(CommandCall& call);
CommandReply set_app_badge_count(CommandCall& call);

// Windows: the widget's windows, their readiness, bar items and click-through.
CommandReply app_ready(CommandCall& call);
CommandReply get_widget_bar_items(CommandCall& call);
CommandReply seed_widget_bar_items(CommandCall& call);
CommandReply set_widget_room_context(CommandCall& call);
CommandReply set_widget_interactive_rects(CommandCall& call);
// Like notify_widget_pointer_seen below, this may be answered on the loop thread, so a slow step
// in either would hold up every window.
CommandReply notify_widget_drag_started(CommandCall& call);
CommandReply notify_widget_pointer_seen(CommandCall& call);

// Sign-in.
CommandReply callback_tauri_google_oauth(CommandCall& call);
CommandReply complete_tauri_google_oauth(CommandCall& call);
CommandReply get_tauri_google_authorization_url(CommandCall& call);
CommandReply start_tauri_google_oauth_loopback(CommandCall& call);

// The local store.
CommandReply backup_local_sqlite(CommandCall& call);
CommandReply check_local_sqlite_integrity(CommandCall& call);
CommandReply clear_active_project_room(CommandCall& call);
CommandReply clear_tauri_auth_session(CommandCall& call);
CommandReply list_local_sqlite_backups(CommandCall& call);
CommandReply read_active_project_room(CommandCall& call);
CommandReply read_local_agent_messages(CommandCall& call);
CommandReply read_room_messages(CommandCall& call);
CommandReply read_tauri_auth_session(CommandCall& call);
CommandReply read_widget_pref(CommandCall& call);
CommandReply read_widget_summary_cache(CommandCall& call);
CommandReply record_timer_state(CommandCall& call);
CommandReply recover_timer_state(CommandCall& call);
CommandReply restore_local_sqlite_backup(CommandCall& call);
CommandReply store_active_project_room(CommandCall& call);
CommandReply store_local_agent_messages(CommandCall& call);
CommandReply store_local_agent_suggestions(CommandCall& call);
CommandReply store_tauri_auth_session(CommandCall& call);
CommandReply store_widget_pref(CommandCall& call);
CommandReply store_widget_summary_cache(CommandCall& call);
CommandReply sync_room_messages(CommandCall& call);
CommandReply get_or_create_widget_usage_device_id(CommandCall& call);

// Managed folders and the file index.
CommandReply find_local_file_by_resource_id(CommandCall& call);
CommandReply flush_sync_outbox(CommandCall& call);
CommandReply get_index_progress(CommandCall& call);
CommandReply list_managed_folders(CommandCall& call);
CommandReply mark_local_file_events_synced(CommandCall& call);
CommandReply open_local_file(CommandCall& call);
CommandReply read_local_file_preview(CommandCall& call);
CommandReply reconcile_local_files_with_server(CommandCall& call);
CommandReply reindex_file(CommandCall& call);
CommandReply remove_managed_folder(CommandCall& call);
CommandReply scan_managed_folder(CommandCall& call);
CommandReply search_local_files(CommandCall& call);
// The argument may be left out, as for stage_local_file_events_for_sync; the body then sees an
// empty optional.
CommandReply select_managed_folder(CommandCall& call);
CommandReply set_folder_sync(CommandCall& call);
CommandReply stage_local_file_events_for_sync(CommandCall& call);
CommandReply unwatch_all_managed_folders(CommandCall& call);
CommandReply watch_all_managed_folders(CommandCall& call);
CommandReply watch_managed_folder(CommandCall& call);

// Document text and key sentences.
CommandReply extract_local_file_key_sentences(CommandCall& call);
// Accepts a call without input, as does stage_local_file_analysis_backfill, whereas
// mark_local_file_analyses_sent needs its record.
CommandReply get_local_file_analysis_status(CommandCall& call);
CommandReply mark_local_file_analyses_sent(CommandCall& call);
CommandReply stage_local_file_analysis_backfill(CommandCall& call);

// Usage and activity tracking.
CommandReply mark_activity_context_synced(CommandCall& call);
CommandReply mark_widget_usage_summary_failed(CommandCall& call);
CommandReply mark_widget_usage_summary_synced(CommandCall& call);
CommandReply read_activity_context(CommandCall& call);
CommandReply record_activity_context(CommandCall& call);
CommandReply record_widget_usage_event(CommandCall& call);
CommandReply rollup_widget_usage(CommandCall& call);
CommandReply set_activity_context_consent(CommandCall& call);
CommandReply stage_activity_contexts_for_sync(CommandCall& call);
CommandReply sync_widget_usage_summary(CommandCall& call);

}  // namespace teroa::app::wrappers
