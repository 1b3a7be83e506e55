/*
 * Appends agent messages to a table and reads back the most recent ones, oldest first. Storing
 * trims and checks each message in input order just before its insert. Reading sorts by the time
 * of storing, not by the created_at text that the caller supplied, so that stamp is what ties the
 * two functions together.
 */
#include "store/agent_messages.h"

#include <algorithm>

#include "core/ids.h"
#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {

Result<LocalAgentMessageStoreResult> store_local_agent_messages(LocalDbState& db,
                                                                const LocalAgentMessageStoreInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    // Taken once before the loop, so all rows of this call share one stamp.
    const std::int64_t stored_at = now_unix_millis();
    LocalAgentMessageStoreResult result;
    for (const LocalAgentMessageStoreItem& message : input.messages) {
        // Case and outer spaces are forgiven: " agent " is stored as "AGENT".
        const std::string role = unicode::to_upper(unicode::trim(message.role));
        if (role != "USER" && role != "AGENT") return fail("local agent message role must be USER or AGENT");
        const std::string text(unicode::trim(message.text));
        if (text.empty()) return fail("local agent message text is required");
        const std::string created_at(unicode::trim(message.created_at));
        if (created_at.empty()) return fail("local agent message createdAt is required");
        if (message.body_json.has_value()) {
            // The parse is only a check; the insert below writes the caller's original text, with
            // its spacing and key order intact.
            Result<json::Value> body = json::parse(*message.body_json);
            if (!body.ok()) return fail("bodyJson must be valid JSON: " + body.error());
        }
        // A new id for each message means that storing the same message twice gives two rows.
        const std::string id = "local-agent-message-" + new_uuid_v4();
        TEROA_CHECK(
            connection->execute("INSERT INTO local_agent_messages (id, role, text, body_json, source, "
                                "created_at, stored_at) VALUES (?1, "
                                "?2, ?3, ?4, ?5, ?6, ?7)",
                                id, role, text, message.body_json, message.source, created_at, stored_at));
        ++result.stored_count;
        // Overwritten on each pass, so the last message in input order supplies it; the times are
        // not compared.
        result.latest_created_at = created_at;
    }
    return result;
}

Result<LocalAgentMessageReadResult> read_local_agent_messages(LocalDbState& db,
                                                              const LocalAgentMessageReadInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    // A limit of 0 or below becomes 1, 500 becomes 100, and an absent one means 20.
    const std::int64_t limit = input.limit.has_value() ? std::clamp<std::int64_t>(*input.limit, 1, 100) : 20;
    // Rows of one store call share stored_at; walking the index backwards meets them newest
    // first, so after the reversal they come back in the order of their call.
    TEROA_TRY(sqlite::Statement query,
              connection->prepare(
                  "SELECT id, role, text, body_json, source, created_at FROM local_agent_messages ORDER "
                  "BY stored_at DESC LIMIT ?1"));
    TEROA_CHECK(query.bind(1, limit));
    LocalAgentMessageReadResult result;
    for (;;) {
        TEROA_TRY(const bool row, query.step());
        if (!row) break;
        LocalAgentMessageItem item;
        TEROA_TRY(item.id, query.text(0));
        TEROA_TRY(item.role, query.text(1));
        TEROA_TRY(item.text, query.text(2));
        TEROA_TRY(item.body_json, query.optional_text(3));
        TEROA_TRY(item.source, query.optional_text(4));
        TEROA_TRY(item.created_at, query.text(5));
        result.items.push_back(std::move(item));
    }
    // The query must sort descending for LIMIT to keep the newest rows. With stamps 10, 20 and 30
    // and a limit of 2 it yields 30, 20, which this turns into 20, 30.
    std::reverse(result.items.begin(), result.items.end());
    return result;
}

}  // namespace teroa::store
