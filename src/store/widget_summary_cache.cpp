/*
 * Caches widget summaries as JSON text, one row per cache key, with the time each was stored.
 * Storing checks the outline of the JSON before it writes; reading returns the text unparsed. Both
 * derive the row id through the same function, so they agree on which row a key means, and both
 * hold the database lock while they work.
 */
#include "store/widget_summary_cache.h"

#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {
namespace {

// Checks only the top level: an object with an object "context" and an array "bubbles". An empty
// array passes, and what lies inside either one is not examined.
Status check_summary_outline(std::string_view summary_json) {
    Result<json::Value> parsed = json::parse(summary_json);
    if (!parsed.ok()) return fail("widget summary json parse failed: " + parsed.error());
    if (!parsed->is_object()) return fail("widget summary must be a JSON object");
    const json::Value* context = parsed->find("context");
    if (context == nullptr || !context->is_object()) return fail("widget summary missing context");
    const json::Value* bubbles = parsed->find("bubbles");
    if (bubbles == nullptr || !bubbles->is_array()) return fail("widget summary missing bubbles");
    return {};
}

}  // namespace

// The colon keeps keyed rows apart from the row without a key: " team " gives "summary:team", and
// even the key "summary" gives "summary:summary".
std::string widget_summary_row_id(const std::optional<std::string>& cache_key) {
    if (!cache_key.has_value()) return "summary";
    const std::string_view trimmed = unicode::trim(*cache_key);
    if (trimmed.empty()) return "summary";
    return "summary:" + std::string(trimmed);
}

Result<WidgetSummaryCacheRecord> store_widget_summary_cache(LocalDbState& db,
                                                            const WidgetSummaryCacheStoreInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    // The check precedes the write, so a malformed summary leaves the previously cached row in
    // place.
    TEROA_CHECK(check_summary_outline(input.summary_json));
    const std::string id = widget_summary_row_id(input.cache_key);
    // One clock reading serves both the row and the returned record, so a later read reports the
    // same time until the row is replaced.
    const std::int64_t cached_at = now_unix_millis();
    TEROA_CHECK(
        connection->execute("INSERT INTO local_widget_display_cache (id, summary_json, cached_at) VALUES "
                            "(?1, ?2, ?3) ON CONFLICT(id) DO "
                            "UPDATE SET summary_json = excluded.summary_json, cached_at = excluded.cached_at",
                            id, input.summary_json, cached_at));
    return WidgetSummaryCacheRecord{unix_millis_to_rfc3339(cached_at), input.summary_json};
}

Result<std::optional<WidgetSummaryCacheRecord>> read_widget_summary_cache(
    LocalDbState& db, const std::optional<WidgetSummaryCacheReadInput>& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    const std::string id = widget_summary_row_id(input.has_value() ? input->cache_key : std::nullopt);
    TEROA_TRY(
        sqlite::Statement query,
        connection->prepare("SELECT summary_json, cached_at FROM local_widget_display_cache WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, id));
    TEROA_TRY(const bool row, query.step());
    if (!row) return std::optional<WidgetSummaryCacheRecord>{};
    WidgetSummaryCacheRecord record;
    TEROA_TRY(record.summary_json, query.text(0));
    TEROA_TRY(const std::int64_t cached_at, query.integer(1));
    record.cached_at = unix_millis_to_rfc3339(cached_at);
    return std::optional<WidgetSummaryCacheRecord>{std::move(record)};
}

}  // namespace teroa::store
