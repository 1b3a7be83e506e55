/*
 * Declares the records and the call that store the assistant's suggestions. The caller passes a
 * list of items, and the result returns the ids under which they were stored, including those made
 * up for items that brought none. Each record lists its members in fields() under their outside
 * names for the generic record code.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The assistant's suggestions, kept as drafts on this machine until the user acts on one.
namespace teroa::store {

struct LocalAgentSuggestionStoreItem {
    std::optional<std::string> evidence_json;
    // Passing the id of an earlier result rewrites that row; leaving it empty or blank asks for a
    // new one.
    std::optional<std::string> local_suggestion_id;
    // Must be JSON text, as must evidence_json when present; it travels as a string and not as a
    // nested object.
    std::string payload_json;
    std::string suggestion_type;

    static constexpr std::string_view record_name = "LocalAgentSuggestionStoreItem";
    static constexpr auto fields() {
        using R = LocalAgentSuggestionStoreItem;
        return std::tuple{record::field("evidenceJson", &R::evidence_json),
                          record::field("localSuggestionId", &R::local_suggestion_id),
                          record::field("payloadJson", &R::payload_json),
                          record::field("suggestionType", &R::suggestion_type)};
    }
};

struct LocalAgentSuggestionStoreInput {
    std::vector<LocalAgentSuggestionStoreItem> suggestions;

    static constexpr std::string_view record_name = "LocalAgentSuggestionStoreInput";
    static constexpr auto fields() {
        return std::tuple{
            record::defaulted_field("suggestions", &LocalAgentSuggestionStoreInput::suggestions)};
    }
};

struct LocalAgentSuggestionStoreResult {
    // Parallel to the input list: ids[0] belongs to suggestions[0], so a caller can match new ids
    // to its items by position.
    std::vector<std::string> ids;
    std::int64_t stored_count = 0;

    static constexpr std::string_view record_name = "LocalAgentSuggestionStoreResult";
    static constexpr auto fields() {
        using R = LocalAgentSuggestionStoreResult;
        return std::tuple{record::field("ids", &R::ids), record::field("storedCount", &R::stored_count)};
    }
};

// Inserts or rewrites each suggestion in order; a rewrite keeps the row's status and created_at.
Result<LocalAgentSuggestionStoreResult> store_local_agent_suggestions(
    LocalDbState& db, const LocalAgentSuggestionStoreInput& input);

}  // namespace teroa::store
