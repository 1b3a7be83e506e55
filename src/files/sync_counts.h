#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// How many records wait for sync, failed, or went through; nothing is sent or changed.
namespace teroa::files {

struct SyncOutboxCounts {
    std::int64_t failed_count = 0;
    std::string flushed_at;
    std::int64_t pending_count = 0;
    std::int64_t sent_count = 0;

    static constexpr std::string_view record_name = "SyncOutboxCounts";
    static constexpr auto fields() {
        using R = SyncOutboxCounts;
        return std::tuple{
            record::field("failedCount", &R::failed_count), record::field("flushedAt", &R::flushed_at),
            record::field("pendingCount", &R::pending_count), record::field("sentCount", &R::sent_count)};
    }
};

// Rows of `table` whose `column` is one of `statuses`; 0 when the table is missing. Table and
// column are constants of the program, never input; the statuses are bound.
Result<std::int64_t> count_rows_in_statuses(sqlite::Connection& db, std::string_view table,
                                            std::string_view column,
                                            const std::vector<std::string_view>& statuses);

// Outbox rows in `status` of operations other than the two the shell stages itself.
Result<std::int64_t> count_other_outbox_rows(sqlite::Connection& db, std::string_view status);

Result<SyncOutboxCounts> flush_sync_outbox(store::LocalDbState& state);

}  // namespace teroa::files
