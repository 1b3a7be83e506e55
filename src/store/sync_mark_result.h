#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"

// The reply of the commands that record what the service made of records the pages sent: the
// file events and the analysis requests.
namespace teroa::store {

struct SyncMarkResult {
    std::string completed_at;
    std::int64_t failed_count = 0;
    std::int64_t synced_count = 0;

    static constexpr std::string_view record_name = "SyncMarkResult";
    static constexpr auto fields() {
        using R = SyncMarkResult;
        return std::tuple{record::field("completedAt", &R::completed_at),
                          record::field("failedCount", &R::failed_count),
                          record::field("syncedCount", &R::synced_count)};
    }
};

}  // namespace teroa::store
