/*
 * Stages usage roll-ups for sending and records how the sending ended. Staging reads the waiting
 * roll-ups, recounts their events, writes one outbox row per roll-up key and returns the same
 * records to the caller. The caller later reports keys through one of the two mark functions,
 * which update the roll-up and its outbox row together. The roll-up key links the two tables, and
 * each function holds the database lock while it works on them.
 */
#include "tracking/usage_sync.h"

#include <algorithm>
#include <utility>

#include "core/ids.h"
#include "core/time.h"

namespace teroa::tracking {
namespace {

// A copy of the columns needed from one roll-up row, so staging does not depend on an open query.
struct WaitingRollup {
    std::string rollup_key;
    std::string bubble_type;
    std::string summary_date;
    std::int64_t source_event_count = 0;
};

// Reads all rows before returning, so the caller does not update sync_status while this query is
// still stepping over the same table. The query sets no order, so callers must not rely on one.
Result<std::vector<WaitingRollup>> read_waiting_rollups(sqlite::Connection& connection) {
    TEROA_TRY(sqlite::Statement query,
              connection.prepare("SELECT rollup_key, bubble_type, summary_date, source_event_count "
                                 "FROM local_widget_usage_rollups "
                                 "WHERE sync_status IN ('LOCAL_ONLY', 'FAILED', 'SYNC_PENDING')"));
    std::vector<WaitingRollup> rows;
    for (;;) {
        TEROA_TRY(const bool row, query.step());
        if (!row) return rows;
        WaitingRollup waiting;
        TEROA_TRY(waiting.rollup_key, query.text(0));
        TEROA_TRY(waiting.bubble_type, query.text(1));
        TEROA_TRY(waiting.summary_date, query.text(2));
        TEROA_TRY(waiting.source_event_count, query.integer(3));
        rows.push_back(std::move(waiting));
    }
}

// A missing filter lets every key through, while an empty list lets none through.
bool passes(const std::optional<std::vector<std::string>>& filter, const std::string& key) {
    return !filter.has_value() || std::find(filter->begin(), filter->end(), key) != filter->end();
}

}  // namespace

Result<WidgetUsageSummarySyncResult> sync_widget_usage_summary(
    store::LocalDbState& db, const std::optional<WidgetUsageSummarySyncInput>& input) {
    // Missing input and input without keys both mean no filter.
    const std::optional<std::vector<std::string>> filter =
        input.has_value() ? input->rollup_keys : std::nullopt;
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    TEROA_TRY(const std::vector<WaitingRollup> waiting, read_waiting_rollups(*connection));
    WidgetUsageSummarySyncResult result;
    for (const WaitingRollup& rollup : waiting) {
        if (!passes(filter, rollup.rollup_key)) continue;
        TEROA_TRY(const WidgetUsageCounts counts,
                  count_widget_usage_for_day(*connection, rollup.summary_date, rollup.bubble_type));
        // The initialisers are positional and must follow the field order of
        // WidgetUsageRollupRecord; swapping two of the integer counts would still compile. The
        // source event count comes from the roll-up row, the other counts from the events as they
        // are now.
        WidgetUsageRollupRecord record{rollup.bubble_type,    counts.interaction_count,  counts.open_count,
                                       rollup.rollup_key,     rollup.source_event_count, rollup.summary_date,
                                       counts.visible_seconds};
        const std::string payload = record::encode(record);
        const std::int64_t staged_at = now_unix_millis();
        // The upsert needs a unique constraint on idempotency_key. The new UUID and creation time
        // are used only when no row has the key yet; otherwise the existing row keeps its own.
        TEROA_CHECK(connection->execute(
            "INSERT INTO local_sync_outbox (id, idempotency_key, operation, payload_json, status, "
            "retry_count, "
            "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'PENDING', 0, ?5, ?5) "
            "ON CONFLICT(idempotency_key) DO UPDATE SET payload_json = excluded.payload_json, "
            "updated_at = excluded.updated_at",
            new_uuid_v4(), rollup.rollup_key, usage_summary_operation, payload, staged_at));
        TEROA_CHECK(connection->execute(
            "UPDATE local_widget_usage_rollups SET sync_status = 'SYNC_PENDING', updated_at = ?2 "
            "WHERE rollup_key = ?1",
            rollup.rollup_key, now_unix_millis()));
        // The record is moved only after its payload has been encoded, and the statements above
        // take the key from rollup instead.
        result.rollups.push_back(std::move(record));
    }
    // Counts what was staged in this call, not what a server accepted.
    result.sent_count = static_cast<std::int64_t>(result.rollups.size());
    result.synced_at = now_rfc3339();
    return result;
}

Result<WidgetUsageSummaryMarkSyncedResult> mark_widget_usage_summary_synced(
    store::LocalDbState& db, const WidgetUsageSummaryMarkSyncedInput& input) {
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    const std::int64_t now = now_unix_millis();
    WidgetUsageSummaryMarkSyncedResult result;
    // Keys are handled one by one without checking the current status. A key listed twice is
    // updated and counted twice.
    for (const std::string& key : input.rollup_keys) {
        TEROA_CHECK(
            connection->execute("UPDATE local_widget_usage_rollups SET sync_status = 'SYNCED', updated_at = "
                                "?2 WHERE rollup_key = ?1",
                                key, now));
        // Must be read before the outbox update, since changes() reports on the latest statement.
        // A key with no roll-up row adds nothing.
        if (connection->changes() > 0) ++result.synced_count;
        TEROA_CHECK(
            connection->execute("UPDATE local_sync_outbox SET status = 'SENT', updated_at = ?3 "
                                "WHERE idempotency_key = ?1 AND operation = ?2",
                                key, usage_summary_operation, now));
    }
    result.completed_at = now_rfc3339();
    return result;
}

Result<WidgetUsageSummaryMarkFailedResult> mark_widget_usage_summary_failed(
    store::LocalDbState& db, const WidgetUsageSummaryMarkFailedInput& input) {
    // The default replaces only a missing message; an empty one is stored as given.
    const std::string message = input.error_message.value_or(std::string(default_sync_error_message));
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    const std::int64_t now = now_unix_millis();
    WidgetUsageSummaryMarkFailedResult result;
    for (const std::string& key : input.rollup_keys) {
        // FAILED is one of the statuses staging selects, so the next sync offers this roll-up
        // again.
        TEROA_CHECK(
            connection->execute("UPDATE local_widget_usage_rollups SET sync_status = 'FAILED', updated_at = "
                                "?2 WHERE rollup_key = ?1",
                                key, now));
        if (connection->changes() > 0) ++result.failed_count;
        // The retry count grows in the database itself, once for each time the key is listed, and
        // the message replaces the previous one.
        TEROA_CHECK(
            connection->execute("UPDATE local_sync_outbox SET status = 'FAILED', retry_count = retry_count + "
                                "1, error_message = ?3, "
                                "updated_at = ?4 WHERE idempotency_key = ?1 AND operation = ?2",
                                key, usage_summary_operation, message, now));
    }
    result.completed_at = now_rfc3339();
    return result;
}

}  // namespace teroa::tracking
