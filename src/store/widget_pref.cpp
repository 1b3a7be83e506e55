/*
 * Stores and looks up small JSON values by cache key and kind. Both functions take the database
 * lock first and hold it until they return, so the query runs under it. Storing validates and then
 * upserts; reading returns the text as it was stored, without parsing it again.
 */
#include "store/widget_pref.h"

#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {

Status store_widget_pref(LocalDbState& db, const WidgetPrefStoreInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    // A key given as " main " is stored as "main", which is the form a later read has to pass.
    const std::string cache_key(unicode::trim(input.cache_key));
    if (cache_key.empty()) return fail("cacheKey is required to store a widget pref");
    const std::string kind(unicode::trim(input.kind));
    if (kind.empty()) return fail("kind is required to store a widget pref");
    // Parsing is only a test. The original text is what gets stored, so its spacing and key order
    // survive.
    Result<json::Value> parsed = json::parse(input.value_json);
    if (!parsed.ok()) return fail("valueJson must be valid JSON: " + parsed.error());
    const std::int64_t updated_at = now_unix_millis();
    return connection->execute(
        "INSERT INTO local_widget_pref (cache_key, kind, value_json, updated_at) VALUES (?1, ?2, ?3, ?4) ON "
        "CONFLICT(cache_key, kind) DO UPDATE SET value_json = excluded.value_json, updated_at = "
        "excluded.updated_at",
        cache_key, kind, input.value_json, updated_at);
}

Result<std::optional<WidgetPrefRecord>> read_widget_pref(LocalDbState& db, const WidgetPrefReadInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    TEROA_TRY(
        sqlite::Statement query,
        connection->prepare("SELECT value_json FROM local_widget_pref WHERE cache_key = ?1 AND kind = ?2"));
    TEROA_CHECK(query.bind_all(input.cache_key, input.kind));
    TEROA_TRY(const bool row, query.step());
    // A missing pref is a success with an empty optional, which callers can tell apart from a
    // database error.
    if (!row) return std::optional<WidgetPrefRecord>{};
    TEROA_TRY(std::string value_json, query.text(0));
    return std::optional<WidgetPrefRecord>{WidgetPrefRecord{std::move(value_json)}};
}

}  // namespace teroa::store
