/*
 * Stores widget usage events and condenses them into one roll-up per day and bubble type.
 * Recording normalises the event time first, so that its leading ten characters can serve as the
 * day. Building roll-ups finds the day and type groups, counts each group's events by kind and
 * upserts a row under a key made of both. The public functions that take the store lock it
 * themselves, whereas count_widget_usage_for_day works on a connection that is already locked and
 * is shared with the staging code.
 */
#include "tracking/widget_usage.h"

#include <utility>

#include "core/ids.h"
#include "core/time.h"
#include "tracking/usage_days.h"

namespace teroa::tracking {
namespace {

// Opening counts every "open..." type except the automatic one at sign-in; heartbeats, recoveries
// and summary views are bookkeeping, not interactions. lower() folds ASCII only.
constexpr std::string_view counts_select =
    "SELECT COUNT(*), "
    "COALESCE(SUM(CASE WHEN lower(event_type) LIKE 'open%' AND lower(event_type) != 'open:auto-login' "
    "THEN 1 ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN lower(event_type) NOT LIKE 'open%' AND lower(event_type) NOT LIKE 'summary:%' "
    "AND lower(event_type) NOT IN ('timer:heartbeat', 'timer:recover') THEN 1 ELSE 0 END), 0) "
    "FROM local_widget_usage_events ";

// The day is whatever the first ten characters hold, so it need not be a real date when an event
// time was kept as given.
struct UsageGroup {
    std::string day;
    std::string bubble_type;
    std::int64_t event_count = 0;
};

// The day groups of the selection: every event, the byte range of a real day, or the events whose
// first ten characters are a text that names no day.
Result<sqlite::Statement> prepare_groups_query(sqlite::Connection& connection,
                                               const std::optional<std::string>& summary_date) {
    const std::string select =
        "SELECT substr(occurred_at, 1, 10) AS day, bubble_type, COUNT(*) FROM local_widget_usage_events ";
    const std::string group = " GROUP BY day, bubble_type";
    if (!summary_date.has_value()) return connection.prepare(select + group);
    // Event times compare as text, so the range from the day up to the next day covers all its
    // times: "2024-03-01T23:59:59+02:00" sorts after "2024-03-01" and before "2024-03-02".
    if (std::optional<std::string> next = next_calendar_day(*summary_date)) {
        TEROA_TRY(sqlite::Statement query,
                  connection.prepare(select + "WHERE occurred_at >= ?1 AND occurred_at < ?2" + group));
        TEROA_CHECK(query.bind_all(*summary_date, *next));
        return query;
    }
    // A text such as "2024-02-31" has no next day to serve as an upper bound, so the leading
    // characters are compared for equality instead.
    TEROA_TRY(sqlite::Statement query,
              connection.prepare(select + "WHERE substr(occurred_at, 1, 10) = ?1" + group));
    TEROA_CHECK(query.bind_all(*summary_date));
    return query;
}

// Collects the groups into memory, so the query is finished before the caller starts writing
// roll-ups. A date without events gives an empty list.
Result<std::vector<UsageGroup>> read_groups(sqlite::Connection& connection,
                                            const std::optional<std::string>& summary_date) {
    TEROA_TRY(sqlite::Statement query_statement, prepare_groups_query(connection, summary_date));
    sqlite::Statement* query = &query_statement;
    std::vector<UsageGroup> groups;
    for (;;) {
        TEROA_TRY(const bool row, query->step());
        if (!row) return groups;
        UsageGroup found;
        TEROA_TRY(found.day, query->text(0));
        TEROA_TRY(found.bubble_type, query->text(1));
        TEROA_TRY(found.event_count, query->integer(2));
        groups.push_back(std::move(found));
    }
}

// Chooses between range and prefix match by the same test as prepare_groups_query, and the two
// must stay in step or the counts would cover other events than the group. The parameter order
// differs between the two statements, so each bind_all call has to match its own text.
Result<sqlite::Statement> prepare_counts_query(sqlite::Connection& connection, std::string_view day,
                                               std::string_view bubble_type) {
    if (std::optional<std::string> next = next_calendar_day(day)) {
        TEROA_TRY(sqlite::Statement query,
                  connection.prepare(std::string(counts_select) +
                                     "WHERE bubble_type = ?1 AND occurred_at >= ?2 AND occurred_at < ?3"));
        TEROA_CHECK(query.bind_all(bubble_type, day, *next));
        return query;
    }
    TEROA_TRY(sqlite::Statement query,
              connection.prepare(std::string(counts_select) +
                                 "WHERE substr(occurred_at, 1, 10) = ?1 AND bubble_type = ?2"));
    TEROA_CHECK(query.bind_all(day, bubble_type));
    return query;
}

}  // namespace

Result<WidgetUsageEventRecordResult> record_widget_usage_event(store::LocalDbState& db,
                                                               const WidgetUsageEventInput& input) {
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    // The stored text decides which day the event counts to, so normalising has to happen before
    // the insert. The separate created_at holds the moment of recording in milliseconds.
    const std::string occurred_at = normalize_occurred_at(input.occurred_at, input.summary_date);
    const std::string id = new_uuid_v4();
    const std::int64_t created_at = now_unix_millis();
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_widget_usage_events (id, bubble_type, event_type, item_id, item_type, "
        "occurred_at, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
        id, input.bubble_type, input.event_type, input.item_id, input.item_type, occurred_at, created_at));
    return WidgetUsageEventRecordResult{now_rfc3339()};
}

// One pass over the day's events yields all the counts. For "open:auto-login", "open:click",
// "timer:heartbeat" and "click" the total is 4, with 1 open and 1 interaction, so opens and
// interactions need not add up to the total.
Result<WidgetUsageCounts> count_widget_usage_for_day(sqlite::Connection& connection, std::string_view day,
                                                     std::string_view bubble_type) {
    TEROA_TRY(sqlite::Statement query_statement, prepare_counts_query(connection, day, bubble_type));
    sqlite::Statement* query = &query_statement;
    TEROA_TRY(const bool row, query->step());
    WidgetUsageCounts counts;
    // An aggregate without GROUP BY returns a row even when nothing matches, and COALESCE turns
    // its empty sums into 0. This branch gives the same zeros if no row arrives.
    if (!row) return counts;
    // The column numbers follow the order in counts_select: total, opens, interactions.
    TEROA_TRY(counts.source_event_count, query->integer(0));
    TEROA_TRY(counts.open_count, query->integer(1));
    TEROA_TRY(counts.interaction_count, query->integer(2));
    counts.visible_seconds = counts.source_event_count;
    return counts;
}

Result<std::vector<WidgetUsageRollupRecord>> rollup_widget_usage(
    store::LocalDbState& db, const std::optional<WidgetUsageRollupInput>& input) {
    // Missing input and input without a date both select all days.
    const std::optional<std::string> summary_date = input.has_value() ? input->summary_date : std::nullopt;
    TEROA_TRY(store::LocalDbState::Lock connection, db.lock());
    // Grouping and counting run under the same lock. Only groups that have events are visited, so
    // a roll-up whose day has none is left untouched.
    TEROA_TRY(const std::vector<UsageGroup> groups, read_groups(*connection, summary_date));
    std::vector<WidgetUsageRollupRecord> records;
    records.reserve(groups.size());
    for (const UsageGroup& group : groups) {
        TEROA_TRY(const WidgetUsageCounts counts,
                  count_widget_usage_for_day(*connection, group.day, group.bubble_type));
        // The same day and type always give the same key, for example "2024-03-01:timer", which is
        // what lets a repeated run update the row instead of adding another.
        std::string key = group.day + ":" + group.bubble_type;
        // With an unchanged count the row keeps its status, so a SYNCED roll-up is not sent again.
        // A count going from 3 to 4 sets it back to LOCAL_ONLY, and staging will pick it up. The
        // update time changes in both cases.
        const std::int64_t now = now_unix_millis();
        // SET expressions read the row as it was, so the status compares against the old count.
        TEROA_CHECK(
            connection->execute("INSERT INTO local_widget_usage_rollups (rollup_key, bubble_type, "
                                "summary_date, source_event_count, "
                                "sync_status, updated_at) VALUES (?1, ?2, ?3, ?4, 'LOCAL_ONLY', ?5) "
                                "ON CONFLICT(rollup_key) DO UPDATE SET "
                                "source_event_count = excluded.source_event_count, "
                                "sync_status = CASE WHEN local_widget_usage_rollups.source_event_count != "
                                "excluded.source_event_count "
                                "THEN 'LOCAL_ONLY' ELSE local_widget_usage_rollups.sync_status END, "
                                "updated_at = excluded.updated_at",
                                key, group.bubble_type, group.day, group.event_count, now));
        // The key can be moved here because the statement above was its last other use. The event
        // count is the group's own, the same value that was written to the row.
        records.push_back(WidgetUsageRollupRecord{group.bubble_type, counts.interaction_count,
                                                  counts.open_count, std::move(key), group.event_count,
                                                  group.day, counts.visible_seconds});
    }
    return records;
}

}  // namespace teroa::tracking
