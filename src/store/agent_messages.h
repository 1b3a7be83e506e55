/*
 * Declares the records and the two calls through which chat messages enter and leave the local
 * database. A store call takes a list of messages and answers with a count and a time; a read call
 * takes an optional limit and answers with rows that also carry an id. Each record describes
 * itself with a record_name and a fields() tuple that pairs an outside name with a member pointer,
 * so generic record code can handle it. Both calls report failure through Result.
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

// The widget's personal assistant chat, kept only on this machine. Rows are only ever inserted.
namespace teroa::store {

// One message as the caller hands it over. It has no id member, unlike LocalAgentMessageItem, so a
// caller cannot choose or reuse a row's id through this record.
struct LocalAgentMessageStoreItem {
    std::optional<std::string> body_json;
    std::string created_at;
    std::string role;
    std::optional<std::string> source;
    std::string text;

    static constexpr std::string_view record_name = "LocalAgentMessageStoreItem";
    // The strings are the outside names and the pointers the C++ members, as in "createdAt" for
    // created_at. A member left out of this tuple is unknown to code that walks fields(), so a new
    // member needs an entry here too.
    static constexpr auto fields() {
        using R = LocalAgentMessageStoreItem;
        return std::tuple{record::field("bodyJson", &R::body_json),
                          record::field("createdAt", &R::created_at), record::field("role", &R::role),
                          record::field("source", &R::source), record::field("text", &R::text)};
    }
};

struct LocalAgentMessageStoreInput {
    std::vector<LocalAgentMessageStoreItem> messages;

    static constexpr std::string_view record_name = "LocalAgentMessageStoreInput";
    static constexpr auto fields() {
        // The list is registered with defaulted_field, while the other members in these records
        // use field; keep that difference when editing.
        return std::tuple{record::defaulted_field("messages", &LocalAgentMessageStoreInput::messages)};
    }
};

struct LocalAgentMessageStoreResult {
    // Can be empty, and stored_count starts at 0, so a default-built result describes a call that
    // stored nothing.
    std::optional<std::string> latest_created_at;
    std::int64_t stored_count = 0;

    static constexpr std::string_view record_name = "LocalAgentMessageStoreResult";
    static constexpr auto fields() {
        using R = LocalAgentMessageStoreResult;
        return std::tuple{record::field("latestCreatedAt", &R::latest_created_at),
                          record::field("storedCount", &R::stored_count)};
    }
};

struct LocalAgentMessageReadInput {
    // Empty is a state of its own, distinct from 0, which lets a caller leave the number to the
    // default.
    std::optional<std::int64_t> limit;

    static constexpr std::string_view record_name = "LocalAgentMessageReadInput";
    static constexpr auto fields() {
        return std::tuple{record::field("limit", &LocalAgentMessageReadInput::limit)};
    }
};

// A message as read back: the members of the store item plus the row's id. The two types are
// separate, so a member added to one must be added to the other by hand if it is to make the round
// trip.
struct LocalAgentMessageItem {
    std::optional<std::string> body_json;
    std::string created_at;
    std::string id;
    std::string role;
    std::optional<std::string> source;
    std::string text;

    static constexpr std::string_view record_name = "LocalAgentMessageItem";
    static constexpr auto fields() {
        using R = LocalAgentMessageItem;
        return std::tuple{record::field("bodyJson", &R::body_json),
                          record::field("createdAt", &R::created_at),
                          record::field("id", &R::id),
                          record::field("role", &R::role),
                          record::field("source", &R::source),
                          record::field("text", &R::text)};
    }
};

struct LocalAgentMessageReadResult {
    std::vector<LocalAgentMessageItem> items;

    static constexpr std::string_view record_name = "LocalAgentMessageReadResult";
    static constexpr auto fields() {
        return std::tuple{record::field("items", &LocalAgentMessageReadResult::items)};
    }
};

// Stores the list in order under one lock hold and one clock reading; the first faulty message
// ends the command and the messages before it stay stored.
Result<LocalAgentMessageStoreResult> store_local_agent_messages(LocalDbState& db,
                                                                const LocalAgentMessageStoreInput& input);
// The newest messages (20 by default, 1 to 100), oldest first.
Result<LocalAgentMessageReadResult> read_local_agent_messages(LocalDbState& db,
                                                              const LocalAgentMessageReadInput& input);

}  // namespace teroa::store
