#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// From a resource id of the service back to the local file that carries it.
namespace teroa::files {

struct LocalFileByResourceIdInput {
    std::string resource_id;

    static constexpr std::string_view record_name = "LocalFileByResourceIdInput";
    static constexpr auto fields() {
        return std::tuple{record::field("resourceId", &LocalFileByResourceIdInput::resource_id)};
    }
};

struct LocalFileResourceRecord {
    std::optional<std::string> checksum;
    std::optional<std::string> latest_event_at;
    std::optional<std::string> latest_event_type;
    std::string local_file_id;
    std::string name;
    std::string path;
    std::string resource_id;
    std::int64_t revision_no = 1;
    std::optional<std::int64_t> size_bytes;
    std::string sync_status;
    std::string updated_at;

    static constexpr std::string_view record_name = "LocalFileResourceRecord";
    static constexpr auto fields() {
        using R = LocalFileResourceRecord;
        return std::tuple{record::field("checksum", &R::checksum),
                          record::field("latestEventAt", &R::latest_event_at),
                          record::field("latestEventType", &R::latest_event_type),
                          record::field("localFileId", &R::local_file_id),
                          record::field("name", &R::name),
                          record::field("path", &R::path),
                          record::field("resourceId", &R::resource_id),
                          record::field("revisionNo", &R::revision_no),
                          record::field("sizeBytes", &R::size_bytes),
                          record::field("syncStatus", &R::sync_status),
                          record::field("updatedAt", &R::updated_at)};
    }
};

// The most recently updated file with this exact resource id, with the count and the newest of
// its synced creation and update events; none when no file carries it.
Result<std::optional<LocalFileResourceRecord>> find_local_file_by_resource_id(
    store::LocalDbState& state, const LocalFileByResourceIdInput& input);

}  // namespace teroa::files
