/*
 * Connects the usage and activity commands to the tracking functions, with the database as the
 * only state they share. Data goes in through the record commands, and separate commands roll it
 * up, prepare it for syncing and mark how the sync went. None of the wrappers hands the app on, so
 * the tracking functions work from the connection and the decoded input.
 */
#include "app/command_wrappers.h"
#include "store/local_db.h"
#include "tracking/activity.h"
#include "tracking/activity_buffer.h"
#include "tracking/usage_sync.h"
#include "tracking/widget_usage.h"

// Usage and activity tracking: "state" is the shared connection; the consent takes no state.
namespace teroa::app::wrappers {

CommandReply record_widget_usage_event(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto input, call.input<tracking::WidgetUsageEventInput>());
    return reply_with(tracking::record_widget_usage_event(*db, input));
}

CommandReply rollup_widget_usage(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // The auto hides a std::optional: a call without input still reaches the function, which has
    // to handle the empty case.
    TEROA_TRY(auto input, call.optional_input<tracking::WidgetUsageRollupInput>());
    return reply_with(tracking::rollup_widget_usage(*db, input));
}

CommandReply sync_widget_usage_summary(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto input, call.optional_input<tracking::WidgetUsageSummarySyncInput>());
    return reply_with(tracking::sync_widget_usage_summary(*db, input));
}

// Success and failure are reported through two commands with different input types, so the caller
// must pick the one that matches the outcome.
CommandReply mark_widget_usage_summary_synced(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto input, call.input<tracking::WidgetUsageSummaryMarkSyncedInput>());
    return reply_with(tracking::mark_widget_usage_summary_synced(*db, input));
}

CommandReply mark_widget_usage_summary_failed(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto input, call.input<tracking::WidgetUsageSummaryMarkFailedInput>());
    return reply_with(tracking::mark_widget_usage_summary_failed(*db, input));
}

// Resolves no connection, so the consent can be set even when the database state is not available,
// unlike the other commands here.
CommandReply set_activity_context_consent(CommandCall& call) {
    TEROA_TRY(auto input, call.input<tracking::ActivityContextConsentInput>());
    // The returned consent is put into a Result explicitly, so that reply_with gets the same kind
    // of argument as from the other commands.
    return reply_with(
        Result<tracking::ActivityContextConsentResult>(tracking::set_activity_context_consent(input)));
}

CommandReply read_activity_context(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    return reply_with(tracking::read_activity_context(*db));
}

CommandReply record_activity_context(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto input, call.input<tracking::ActivityContextRecordInput>());
    return reply_with(tracking::record_activity_context(*db, input));
}

CommandReply stage_activity_contexts_for_sync(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    // Optional here but required when marking contexts as synced, where the caller has to say what
    // was synced.
    TEROA_TRY(auto input, call.optional_input<tracking::ActivityContextSyncStageInput>());
    return reply_with(tracking::stage_activity_contexts_for_sync(*db, input));
}

CommandReply mark_activity_context_synced(CommandCall& call) {
    TEROA_TRY(auto db, call.state<store::LocalDbState>("state"));
    TEROA_TRY(auto input, call.input<tracking::ActivityContextSyncInput>());
    return reply_with(tracking::mark_activity_context_synced(*db, input));
}

}  // namespace teroa::app::wrappers
