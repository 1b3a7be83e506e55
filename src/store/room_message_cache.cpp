#include "store/room_message_cache.h"

#include <algorithm>

#include "core/json.h"
#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {
namespace {

// A query whose failure the sync drops in favour of a fallback value.
std::optional<std::int64_t> single_integer(sqlite::Connection& connection, std::string_view sql,
                                           const std::string& room_id, std::int64_t parameter) {
    Result<sqlite::Statement> query = connection.prepare(sql);
    if (!query.ok() || !query->bind_all(room_id, parameter).ok()) return std::nullopt;
    Result<bool> row = query->step();
    if (!row.ok() || !*row) return std::nullopt;
    Result<std::int64_t> value = query->integer(0);
    if (!value.ok()) return std::nullopt;
    return *value;
}

}  // namespace

Result<LocalRoomMessageSyncResult> sync_room_messages(LocalDbState& db,
                                                      const LocalRoomMessageSyncInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    const std::int64_t after =
        input.after_sequence.has_value() && *input.after_sequence > 0 ? *input.after_sequence : 0;
    const std::string room_id(unicode::trim(input.room_id));
    if (room_id.empty()) return fail("roomId is required to sync room messages");
    const std::int64_t now = now_unix_millis();

    for (const LocalRoomMessageCacheInput& message : input.messages) {
        if (message.room_sequence <= 0) return fail("roomSequence must be greater than 0");
        const std::string server_message_id(unicode::trim(message.server_message_id));
        if (server_message_id.empty()) return fail("serverMessageId is required to cache room messages");
        Result<json::Value> body = json::parse(message.body_json);
        if (!body.ok()) return fail("bodyJson must be valid JSON: " + body.error());
        TEROA_CHECK(connection->execute(
            "INSERT INTO local_room_message_cache (id, room_id, server_message_id, room_sequence, body, "
            "cached_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(room_id, room_sequence) DO UPDATE SET "
            "server_message_id = "
            "excluded.server_message_id, body = excluded.body, cached_at = excluded.cached_at",
            room_id + ":" + std::to_string(message.room_sequence), room_id, server_message_id,
            message.room_sequence, message.body_json, now));
    }

    const std::int64_t latest =
        single_integer(
            *connection,
            "SELECT COALESCE(MAX(room_sequence), ?2) FROM local_room_message_cache WHERE room_id = ?1",
            room_id, after)
            .value_or(after);
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_room_cache_state (room_id, latest_sequence, state, synced_at) VALUES (?1, ?2, "
        "'SYNCED', ?3) "
        "ON CONFLICT(room_id) DO UPDATE SET latest_sequence = MAX(local_room_cache_state.latest_sequence, "
        "excluded.latest_sequence), state = 'SYNCED', synced_at = excluded.synced_at",
        room_id, latest, now));
    const std::int64_t cached =
        single_integer(
            *connection,
            "SELECT COUNT(*) FROM local_room_message_cache WHERE room_id = ?1 AND room_sequence > ?2",
            room_id, after)
            .value_or(0);
    return LocalRoomMessageSyncResult{cached, latest, room_id, unix_millis_to_rfc3339(now)};
}

Result<LocalRoomMessageReadResult> read_room_messages(LocalDbState& db,
                                                      const LocalRoomMessageReadInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    LocalRoomMessageReadResult result;
    result.room_id = std::string(unicode::trim(input.room_id));
    if (result.room_id.empty()) return fail("roomId is required to read room messages");
    const std::int64_t limit = input.limit.has_value() ? std::clamp<std::int64_t>(*input.limit, 1, 100) : 20;

    bool has_state = false;
    {
        TEROA_TRY(
            sqlite::Statement state,
            connection->prepare(
                "SELECT latest_sequence, state, synced_at FROM local_room_cache_state WHERE room_id = ?1"));
        TEROA_CHECK(state.bind(1, result.room_id));
        TEROA_TRY(has_state, state.step());
        if (has_state) {
            TEROA_TRY(result.latest_sequence, state.integer(0));
            TEROA_TRY(result.state, state.text(1));
            TEROA_TRY(const std::int64_t synced_at, state.integer(2));
            result.synced_at = unix_millis_to_rfc3339(synced_at);
        }
    }

    TEROA_TRY(sqlite::Statement items,
              connection->prepare("SELECT server_message_id, room_sequence, body, cached_at FROM "
                                  "local_room_message_cache WHERE room_id = ?1 AND body IS NOT NULL ORDER BY "
                                  "room_sequence DESC LIMIT ?2"));
    TEROA_CHECK(items.bind_all(result.room_id, limit));
    for (;;) {
        TEROA_TRY(const bool row, items.step());
        if (!row) break;
        LocalRoomMessageItem item;
        TEROA_TRY(item.server_message_id, items.optional_text(0));
        TEROA_TRY(item.room_sequence, items.integer(1));
        TEROA_TRY(item.body_json, items.text(2));
        TEROA_TRY(const std::int64_t cached_at, items.integer(3));
        item.cached_at = unix_millis_to_rfc3339(cached_at);
        result.items.push_back(std::move(item));
    }
    std::reverse(result.items.begin(), result.items.end());

    if (!has_state) {
        result.state = "EMPTY";
        for (const LocalRoomMessageItem& item : result.items)
            result.latest_sequence = std::max(result.latest_sequence, item.room_sequence);
    }
    return result;
}

}  // namespace teroa::store
