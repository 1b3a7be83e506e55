/*
 * Turns the store's commands into calls on the store functions of the same names, all over one
 * database connection. Each wrapper resolves the connection, decodes the input if the command has
 * one, and hands both on; what the store function returns becomes the reply. A lookup or decoding
 * that fails ends the wrapper at once, so the database is not touched. Commands with no value to
 * return answer through reply_null, the others through reply_with.
 */
#include "app/command_wrappers.h"
#include "store/active_room.h"
#include "store/agent_messages.h"
#include "store/agent_suggestions.h"
#include "store/auth_session.h"
#include "store/backups.h"
#include "store/device_identity.h"
#include "store/integrity.h"
#include "store/local_db.h"
#include "store/restore.h"
#include "store/room_message_cache.h"
#include "store/timer_state.h"
#include "store/widget_pref.h"
#include "store/widget_summary_cache.h"

// The local store's commands: "state" is the shared connection; the input is decoded before the
// body takes its lock.
namespace teroa::app::wrappers {

CommandReply backup_local_sqlite(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // The data folder is asked for at each call and passed on without a check here; the store
    // function gets it together with the connection.
    return reply_with(store::backup_local_sqlite(call.app().data_dir(), *db));
}

// Takes no input: the check is made over the connection the running program uses, not over a file
// that the caller names.
CommandReply check_local_sqlite_integrity(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(store::check_local_sqlite_integrity(*db));
}

CommandReply clear_active_project_room(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_null(store::clear_active_project_room(*db));
}

// Only the connection is passed, so this wrapper leaves open windows and the
// AuthenticatedSurfacesFlag as they are; the flag has its own command in the shell wrappers.
CommandReply clear_tauri_auth_session(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_null(store::clear_tauri_auth_session(*db));
}

// Gets just the connection, whereas making or restoring a backup also needs the data folder.
CommandReply list_local_sqlite_backups(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(store::list_local_sqlite_backups(*db));
}

CommandReply read_active_project_room(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(store::read_active_project_room(*db));
}

CommandReply read_local_agent_messages(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // The input is required, so a call whose input cannot be decoded gets that error and no
    // messages are read.
    TEROA_TRY(store::LocalAgentMessageReadInput input, call.input<store::LocalAgentMessageReadInput>());
    return reply_with(store::read_local_agent_messages(*db, input));
}

CommandReply read_room_messages(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::LocalRoomMessageReadInput input, call.input<store::LocalRoomMessageReadInput>());
    return reply_with(store::read_room_messages(*db, input));
}

// No key is passed here: the start_store step hands the DataProtection object to the store when it
// builds the shared connection.
CommandReply read_tauri_auth_session(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(store::read_tauri_auth_session(*db));
}

CommandReply read_widget_pref(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::WidgetPrefReadInput input, call.input<store::WidgetPrefReadInput>());
    return reply_with(store::read_widget_pref(*db, input));
}

CommandReply read_widget_summary_cache(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // The input may be left out. It stays a std::optional all the way into the store function,
    // which therefore has to handle the empty case as well as the filled one.
    TEROA_TRY(std::optional<store::WidgetSummaryCacheReadInput> input,
              call.optional_input<store::WidgetSummaryCacheReadInput>());
    return reply_with(store::read_widget_summary_cache(*db, input));
}

CommandReply record_timer_state(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // Decoding comes second, so a call with neither a usable connection nor a usable input is
    // answered with the error about the connection.
    TEROA_TRY(store::TimerStateRecordInput input, call.input<store::TimerStateRecordInput>());
    return reply_with(store::record_timer_state(*db, input));
}

// Takes no input, so the store function has only the database to work from; the caller cannot pass
// a timer state to fall back on.
CommandReply recover_timer_state(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(store::recover_timer_state(*db));
}

CommandReply restore_local_sqlite_backup(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::LocalBackupRestoreInput input, call.input<store::LocalBackupRestoreInput>());
    // The function gets the data folder but not the app, so it cannot quit or restart the program
    // through it.
    return reply_with(store::restore_local_sqlite_backup(call.app().data_dir(), *db, input));
}

CommandReply store_active_project_room(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::ActiveProjectRoomStoreInput input, call.input<store::ActiveProjectRoomStoreInput>());
    return reply_with(store::store_active_project_room(*db, input));
}

CommandReply store_local_agent_messages(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::LocalAgentMessageStoreInput input, call.input<store::LocalAgentMessageStoreInput>());
    return reply_with(store::store_local_agent_messages(*db, input));
}

CommandReply store_local_agent_suggestions(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // Suggestions have their own input type and store function, so a change to the fields of the
    // message input above does not reach them.
    TEROA_TRY(store::LocalAgentSuggestionStoreInput input,
              call.input<store::LocalAgentSuggestionStoreInput>());
    return reply_with(store::store_local_agent_suggestions(*db, input));
}

CommandReply store_tauri_auth_session(CommandCall& call) {
    // The sign-in completion asks for the same LocalDbState type under the name "db"; the commands
    // in this namespace block call it "state".
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::AuthSessionStoreInput input, call.input<store::AuthSessionStoreInput>());
    return reply_with(store::store_tauri_auth_session(*db, input));
}

CommandReply store_widget_pref(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::WidgetPrefStoreInput input, call.input<store::WidgetPrefStoreInput>());
    // The reply carries no stored value, so a caller that wants to see it has to read it back with
    // read_widget_pref.
    return reply_null(store::store_widget_pref(*db, input));
}

CommandReply store_widget_summary_cache(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // Storing requires an input although reading the same cache does not, so the two wrappers must
    // keep their different decoding calls.
    TEROA_TRY(store::WidgetSummaryCacheStoreInput input, call.input<store::WidgetSummaryCacheStoreInput>());
    return reply_with(store::store_widget_summary_cache(*db, input));
}

CommandReply sync_room_messages(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(store::LocalRoomMessageSyncInput input, call.input<store::LocalRoomMessageSyncInput>());
    return reply_with(store::sync_room_messages(*db, input));
}

// A caller cannot supply an id of its own: there is no input, and the reply is whatever the store
// function returns.
CommandReply get_or_create_widget_usage_device_id(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(store::get_or_create_widget_usage_device_id(*db));
}

}  // namespace teroa::app::wrappers
