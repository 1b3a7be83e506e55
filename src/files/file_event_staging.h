#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// Hands the open file events of the syncing folders to the pages: each staged event is written
// to the outbox under its own key, marked as handed over, and its file as waiting for sync.
// Never-synced files that were created and deleted again are dropped without being staged.
namespace teroa::files {

inline constexpr std::int64_t default_stage_limit = 100;
inline constexpr std::int64_t max_stage_limit = 500;

struct LocalFileEventsSyncStageInput {
    std::optional<std::int64_t> limit;
    std::optional<std::string> local_folder_id;

    static constexpr std::string_view record_name = "LocalFileEventsSyncStageInput";
    static constexpr auto fields() {
        using R = LocalFileEventsSyncStageInput;
        return std::tuple{record::field("limit", &R::limit),
                          record::field("localFolderId", &R::local_folder_id)};
    }
};

// One staged event: an element of the reply and, encoded, the payload of its outbox row.
struct StagedLocalFileEvent {
    std::string event_type;
    std::string file_name;
    std::optional<std::int64_t> file_size_bytes;
    std::string local_event_id;
    std::optional<std::string> local_file_id;
    std::optional<std::string> mime_type;
    std::optional<std::string> resource_id;

    static constexpr std::string_view record_name = "StagedLocalFileEvent";
    static constexpr auto fields() {
        using R = StagedLocalFileEvent;
        return std::tuple{record::field("eventType", &R::event_type),
                          record::field("fileName", &R::file_name),
                          record::field("fileSizeBytes", &R::file_size_bytes),
                          record::field("localEventId", &R::local_event_id),
                          record::field("localFileId", &R::local_file_id),
                          record::field("mimeType", &R::mime_type),
                          record::field("resourceId", &R::resource_id)};
    }
};

struct LocalFileEventsSyncStageResult {
    std::vector<StagedLocalFileEvent> events;
    std::string staged_at;

    static constexpr std::string_view record_name = "LocalFileEventsSyncStageResult";
    static constexpr auto fields() {
        using R = LocalFileEventsSyncStageResult;
        return std::tuple{record::field("events", &R::events), record::field("stagedAt", &R::staged_at)};
    }
};

// The staging on a connection the caller holds. All its writes land in one transaction: a failure
// or a crash part-way leaves every event as it was, to be staged again under the same key.
Result<LocalFileEventsSyncStageResult> stage_file_events(
    sqlite::Connection& db, const std::optional<LocalFileEventsSyncStageInput>& input, std::int64_t now);

Result<LocalFileEventsSyncStageResult> stage_local_file_events_for_sync(
    store::LocalDbState& state, const std::optional<LocalFileEventsSyncStageInput>& input);

}  // namespace teroa::files
