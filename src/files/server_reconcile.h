#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// Compares the index with the complete list of the service's resources: a file whose resource id
// the service no longer knows loses it and returns to local-only.
namespace teroa::files {

struct LocalFilesServerReconcileInput {
    std::vector<std::string> resource_ids;

    static constexpr std::string_view record_name = "LocalFilesServerReconcileInput";
    static constexpr auto fields() {
        return std::tuple{record::field("resourceIds", &LocalFilesServerReconcileInput::resource_ids)};
    }
};

struct LocalFilesServerReconcileResult {
    std::string completed_at;
    std::int64_t reset_count = 0;

    static constexpr std::string_view record_name = "LocalFilesServerReconcileResult";
    static constexpr auto fields() {
        using R = LocalFilesServerReconcileResult;
        return std::tuple{record::field("completedAt", &R::completed_at),
                          record::field("resetCount", &R::reset_count)};
    }
};

// Ids are compared byte for byte; an empty list resets every file that has a resource id (the
// empty text counts as one). Files of every folder take part, whatever their status.
Result<LocalFilesServerReconcileResult> reconcile_local_files_with_server(
    store::LocalDbState& state, const LocalFilesServerReconcileInput& input);

}  // namespace teroa::files
