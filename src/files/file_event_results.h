#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"
#include "store/sync_mark_result.h"

// The service's verdict on each staged file event, applied to the event, its outbox row and its
// file: a delivered event closes and its file is synced (a delivered deletion leaves the index), a
// failed one stays open to be staged again, a skipped one closes.
namespace teroa::files {

struct LocalFileEventSyncResultInput {
    std::string local_event_id;
    std::optional<std::string> resource_id;
    std::string status;

    static constexpr std::string_view record_name = "LocalFileEventSyncResultInput";
    static constexpr auto fields() {
        using R = LocalFileEventSyncResultInput;
        return std::tuple{record::field("localEventId", &R::local_event_id),
                          record::field("resourceId", &R::resource_id), record::field("status", &R::status)};
    }
};

struct LocalFileEventsMarkSyncedInput {
    std::vector<LocalFileEventSyncResultInput> results;

    static constexpr std::string_view record_name = "LocalFileEventsMarkSyncedInput";
    static constexpr auto fields() {
        return std::tuple{record::field("results", &LocalFileEventsMarkSyncedInput::results)};
    }
};

enum class EventVerdict { delivered, failed, skipped };

// "FAILED" and "SKIPPED" in any ASCII letter case; every other text, the empty one included, is
// delivered.
EventVerdict event_verdict(std::string_view status);

// The verdicts in list order, in one transaction: a failure or a crash part-way applies none of
// them, and the pages report the batch again. A verdict for an event that does not exist is
// ignored, and so is one for an event already closed (neither changed nor counted).
Result<store::SyncMarkResult> mark_local_file_events_synced(store::LocalDbState& state,
                                                            const LocalFileEventsMarkSyncedInput& input);
Result<store::SyncMarkResult> mark_file_events(sqlite::Connection& db,
                                               const LocalFileEventsMarkSyncedInput& input, std::int64_t now);

}  // namespace teroa::files
