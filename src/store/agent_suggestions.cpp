/*
 * Validates suggestions one by one and upserts each into local_agent_suggestions. The database
 * lock is taken first and held for the whole list, and one clock reading stamps every row of the
 * call. Each item passes its type and JSON checks before its own statement runs, and the first
 * failure ends the call. The result collects the ids in input order.
 */
#include "store/agent_suggestions.h"

#include "core/ids.h"
#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {

Result<LocalAgentSuggestionStoreResult> store_local_agent_suggestions(
    LocalDbState& db, const LocalAgentSuggestionStoreInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    const std::int64_t now = now_unix_millis();
    LocalAgentSuggestionStoreResult result;
    for (const LocalAgentSuggestionStoreItem& suggestion : input.suggestions) {
        const std::string type(unicode::trim(suggestion.suggestion_type));
        if (type.empty()) return fail("local agent suggestionType is required");
        // The parsed value is used only as a check; the row receives the caller's original text,
        // so spacing and key order are kept.
        Result<json::Value> payload = json::parse(suggestion.payload_json);
        if (!payload.ok()) return fail("payloadJson must be valid JSON: " + payload.error());
        if (suggestion.evidence_json.has_value()) {
            Result<json::Value> evidence = json::parse(*suggestion.evidence_json);
            if (!evidence.ok()) return fail("evidenceJson must be valid JSON: " + evidence.error());
        }
        std::string id;
        if (suggestion.local_suggestion_id.has_value())
            id = std::string(unicode::trim(*suggestion.local_suggestion_id));
        // An absent id and one that is blank after trimming both end up here and get a fresh UUID,
        // so such an item inserts a new row.
        if (id.empty()) id = "local-agent-suggestion-" + new_uuid_v4();
        // ?5 fills both times on insert, so a new row starts with created_at equal to updated_at.
        TEROA_CHECK(connection->execute(
            "INSERT INTO local_agent_suggestions (id, suggestion_type, payload_json, evidence_json, status, "
            "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'DRAFT', ?5, ?5) ON CONFLICT(id) DO UPDATE SET "
            "suggestion_type = excluded.suggestion_type, payload_json = excluded.payload_json, evidence_json "
            "= "
            "excluded.evidence_json, updated_at = excluded.updated_at",
            id, type, suggestion.payload_json, suggestion.evidence_json, now));
        // The move must follow the statement, which still binds id. An id given twice in one call
        // appears twice in ids and counts as 2, though the second write rewrites the first row.
        result.ids.push_back(std::move(id));
        ++result.stored_count;
    }
    return result;
}

}  // namespace teroa::store
