/*
 * Adds up, for each of three outcomes, the matching rows of four tables. The two counting
 * functions build their SQL and leave preparing, binding and reading to one helper. The flush
 * calls them in turn under a single hold of the state's lock and stops at the first error, so a
 * caller gets either all three totals or none.
 */
#include "files/sync_counts.h"

#include "core/time.h"
#include "store/plain_reads.h"

namespace teroa::files {
namespace {

Result<std::int64_t> run_count(sqlite::Connection& db, const std::string& sql,
                               const std::vector<std::string_view>& params) {
    TEROA_TRY(sqlite::Statement query, db.prepare(sql));
    // SQLite numbers parameters from 1, hence the increment before each bind.
    int index = 0;
    for (const std::string_view param : params)
        TEROA_CHECK(query.bind(++index, param));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::int64_t{0};
    return query.integer(0);
}

}  // namespace

Result<std::int64_t> count_rows_in_statuses(sqlite::Connection& db, std::string_view table,
                                            std::string_view column,
                                            const std::vector<std::string_view>& statuses) {
    std::string placeholders;
    // Two statuses give "IN (?, ?)". An empty list gives "IN ()", which SQLite accepts and which
    // matches no row, so the count is 0.
    for (std::size_t i = 0; i < statuses.size(); ++i)
        placeholders += i == 0 ? "?" : ", ?";
    const std::string sql = "SELECT COUNT(*) FROM " + std::string(table) + " WHERE " + std::string(column) +
                            " IN (" + placeholders + ")";
    Result<std::int64_t> counted = run_count(db, sql, statuses);
    // A missing table is told apart by SQLite's message text alone; every other error goes on to
    // the caller.
    if (!counted.ok() && counted.error().find("no such table") != std::string::npos) return std::int64_t{0};
    return counted;
}

// Unlike the function above, this one reports a missing table as an error. A row whose operation
// is NULL is not counted, since NOT IN yields NULL for it.
Result<std::int64_t> count_other_outbox_rows(sqlite::Connection& db, std::string_view status) {
    return run_count(db,
                     "SELECT COUNT(*) FROM local_sync_outbox WHERE status = ?1 "
                     "AND operation NOT IN ('local_file_event', 'widget_usage_summary')",
                     {status});
}

Result<SyncOutboxCounts> flush_sync_outbox(store::LocalDbState& state) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    // The event counts read a page of index for every hundred or so events.
    const store::PlainReads plain_reads(db);
    SyncOutboxCounts counts;
    struct Kind {
        std::string_view outbox_status;
        std::vector<std::string_view> event_statuses;
        std::vector<std::string_view> record_statuses;
        // Points into `counts`, so the loop below fills the right field without a branch for each
        // kind.
        std::int64_t* total;
    };
    // With 2 pending outbox rows, 5 events in PENDING or APPROVED, 1 activity row in LOCAL_ONLY
    // and no rollup, pending_count becomes 8.
    const Kind kinds[] = {
        {"PENDING", {"PENDING", "APPROVED"}, {"LOCAL_ONLY", "SYNC_PENDING"}, &counts.pending_count},
        {"FAILED", {"FAILED"}, {"FAILED"}, &counts.failed_count},
        {"SENT", {"SYNCED"}, {"SYNCED"}, &counts.sent_count},
    };
    for (const Kind& kind : kinds) {
        TEROA_TRY(const std::int64_t outbox, count_other_outbox_rows(db, kind.outbox_status));
        TEROA_TRY(const std::int64_t events,
                  count_rows_in_statuses(db, "local_file_events", "status", kind.event_statuses));
        TEROA_TRY(const std::int64_t activity,
                  count_rows_in_statuses(db, "local_activity_buffer", "sync_status", kind.record_statuses));
        TEROA_TRY(const std::int64_t rollups, count_rows_in_statuses(db, "local_widget_usage_rollups",
                                                                     "sync_status", kind.record_statuses));
        *kind.total = outbox + events + activity + rollups;
    }
    counts.flushed_at = now_rfc3339();
    return counts;
}

}  // namespace teroa::files
