/*
 * Connects the page's folder and file commands to the functions in files that carry them out. Each
 * wrapper first fetches its shared objects, then decodes the argument if it has one, and passes
 * both to the body, whose result reply_with turns into the reply. TEROA_TRY leaves the wrapper at
 * the first failure, so the body runs only when everything before it succeeded, and run_wrapper
 * rejects the page's call with that error. Commands that read document text get the program's
 * extractor from the app, and those that touch running watches also take the shared watchers.
 */
#include "app/command_wrappers.h"
#include "app/shared_state.h"
#include "platform/page_language.h"
#include "files/local_files.h"
#include "store/local_db.h"

// The managed-folder and file-index commands: "state" is the shared connection; the picker and
// the opener come from the application.
namespace teroa::app::wrappers {
namespace {

// Watchers index their files' text with the program's extractor, as the scan does.
files::FolderWatcherEnvironment folder_watcher_environment(CommandCall& call) {
    // Built from the app and not from the CommandCall, which ends with the command while a
    // watcher's thread goes on reporting. The last member is left at its default.
    return files::FolderWatcherEnvironment{call.app(), document_text_extractor(call.app()), {}};
}

}  // namespace

CommandReply find_local_file_by_resource_id(CommandCall& call) {
    // State comes before input here and in the wrappers below, so a call with both a missing
    // object and a bad argument reports the missing object. The order of several state objects has
    // to match the row's given list in the command table.
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFileByResourceIdInput input, call.input<files::LocalFileByResourceIdInput>());
    return reply_with(files::find_local_file_by_resource_id(*db, input));
}

CommandReply flush_sync_outbox(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // With no argument to decode, a missing connection is the only failure that can arise before
    // the body runs.
    return reply_with(files::flush_sync_outbox(*db));
}

CommandReply get_index_progress(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::ManagedFolderCommandInput input, call.input<files::ManagedFolderCommandInput>());
    return reply_with(files::get_index_progress(*db, input));
}

CommandReply list_managed_folders(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(files::list_managed_folders(*db));
}

CommandReply mark_local_file_events_synced(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFileEventsMarkSyncedInput input,
              call.input<files::LocalFileEventsMarkSyncedInput>());
    return reply_with(files::mark_local_file_events_synced(*db, input));
}

CommandReply open_local_file(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFileOpenInput input, call.input<files::LocalFileOpenInput>());
    // The opener is the one main chose for the app, so this command and open_external_url hand
    // their targets to the same object.
    return reply_with(files::open_local_file(*db, call.app().opener(), input));
}

CommandReply read_local_file_preview(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFilePreviewInput input, call.input<files::LocalFilePreviewInput>());
    // Extraction may be slow, since main supplies an extractor backed by a pool of worker
    // processes; this command therefore does not belong among the non-blocking ones.
    return reply_with(files::read_local_file_preview(*db, input, document_text_extractor(call.app())));
}

CommandReply reconcile_local_files_with_server(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFilesServerReconcileInput input,
              call.input<files::LocalFilesServerReconcileInput>());
    return reply_with(files::reconcile_local_files_with_server(*db, input));
}

CommandReply reindex_file(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFileReindexInput input, call.input<files::LocalFileReindexInput>());
    return reply_with(files::reindex_file(*db, input, document_text_extractor(call.app())));
}

CommandReply remove_managed_folder(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto watchers, call.state<files::SharedManagedFolderWatchers>("watchers"));
    TEROA_TRY(files::ManagedFolderCommandInput input, call.input<files::ManagedFolderCommandInput>());
    // The body needs the watchers beside the connection because a folder being removed may still
    // have a watch running.
    return reply_with(files::remove_managed_folder(*db, *watchers, input));
}

CommandReply scan_managed_folder(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::ManagedFolderCommandInput input, call.input<files::ManagedFolderCommandInput>());
    // The extractor is the only option set here; any other scan option keeps its default.
    return reply_with(files::scan_managed_folder(
        *db, input, files::FolderScanOptions{document_text_extractor(call.app())}));
}

CommandReply search_local_files(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::LocalFileSearchInput input, call.input<files::LocalFileSearchInput>());
    return reply_with(files::search_local_files(*db, input));
}

CommandReply select_managed_folder(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(std::optional<files::SelectManagedFolderInput> input,
              call.optional_input<files::SelectManagedFolderInput>());
    // Titled in the language the pages show, as the user reads everything else.
    std::shared_ptr<platform::PageLanguage> shown = call.app().states().get<platform::PageLanguage>();
    // Without a registered PageLanguage the tag passed on is empty, so the null check must stay
    // ahead of tag(). The language picks only the picker's title and does not reach the page's
    // input.
    const std::string language = platform::primary_language(shown ? shown->tag() : "");
    // The picker waits for the user, so this must run off the loop thread, as dispatch.h asks of
    // commands that open dialogs.
    return reply_with(
        files::select_managed_folder(call.app().dialogs(), *db, input, files::folder_picker_title_in(language)));
}

CommandReply set_folder_sync(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(files::ManagedFolderSyncInput input, call.input<files::ManagedFolderSyncInput>());
    return reply_with(files::set_folder_sync(*db, input));
}

CommandReply stage_local_file_events_for_sync(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(std::optional<files::LocalFileEventsSyncStageInput> input,
              call.optional_input<files::LocalFileEventsSyncStageInput>());
    // The optional goes to the body as it is, so what a call without input means is decided there
    // and not in the wrapper.
    return reply_with(files::stage_local_file_events_for_sync(*db, input));
}

CommandReply unwatch_all_managed_folders(CommandCall& call) {
    TEROA_TRY(auto watchers, call.state<files::SharedManagedFolderWatchers>("watchers"));
    // The exit path calls this same body and then waits up to ten seconds for the watch threads to
    // end. The wrapper adds no such wait, so a thread may still be finishing a report when the
    // page gets its reply.
    return reply_with(files::unwatch_all_managed_folders(*watchers));
}

CommandReply watch_all_managed_folders(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto watchers, call.state<files::SharedManagedFolderWatchers>("watchers"));
    // One environment is built per command and serves all the folders started by it.
    return reply_with(files::watch_all_managed_folders(folder_watcher_environment(call), *db, *watchers));
}

CommandReply watch_managed_folder(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto watchers, call.state<files::SharedManagedFolderWatchers>("watchers"));
    TEROA_TRY(files::ManagedFolderCommandInput input, call.input<files::ManagedFolderCommandInput>());
    return reply_with(files::watch_managed_folder(folder_watcher_environment(call), *db, *watchers, input));
}

}  // namespace teroa::app::wrappers
