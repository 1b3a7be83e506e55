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

// Recent messages of project rooms, so a room's conversation shows while the service is away.
namespace teroa::store {

struct LocalRoomMessageCacheInput {
    std::string body_json;
    std::int64_t room_sequence = 0;
    std::string server_message_id;

    static constexpr std::string_view record_name = "LocalRoomMessageCacheInput";
    static constexpr auto fields() {
        using R = LocalRoomMessageCacheInput;
        return std::tuple{record::field("bodyJson", &R::body_json),
                          record::field("roomSequence", &R::room_sequence),
                          record::field("serverMessageId", &R::server_message_id)};
    }
};

struct LocalRoomMessageSyncInput {
    std::optional<std::int64_t> after_sequence;
    std::vector<LocalRoomMessageCacheInput> messages;
    std::string room_id;

    static constexpr std::string_view record_name = "LocalRoomMessageSyncInput";
    static constexpr auto fields() {
        using R = LocalRoomMessageSyncInput;
        return std::tuple{record::field("afterSequence", &R::after_sequence),
                          record::defaulted_field("messages", &R::messages),
                          record::field("roomId", &R::room_id)};
    }
};

struct LocalRoomMessageReadInput {
    std::optional<std::int64_t> limit;
    std::string room_id;

    static constexpr std::string_view record_name = "LocalRoomMessageReadInput";
    static constexpr auto fields() {
        using R = LocalRoomMessageReadInput;
        return std::tuple{record::field("limit", &R::limit), record::field("roomId", &R::room_id)};
    }
};

struct LocalRoomMessageSyncResult {
    std::int64_t cached_count = 0;
    std::int64_t latest_sequence = 0;
    std::string room_id;
    std::string synced_at;

    static constexpr std::string_view record_name = "LocalRoomMessageSyncResult";
    static constexpr auto fields() {
        using R = LocalRoomMessageSyncResult;
        return std::tuple{record::field("cachedCount", &R::cached_count),
                          record::field("latestSequence", &R::latest_sequence),
                          record::field("roomId", &R::room_id), record::field("syncedAt", &R::synced_at)};
    }
};

struct LocalRoomMessageItem {
    std::string body_json;
    std::string cached_at;
    std::int64_t room_sequence = 0;
    std::optional<std::string> server_message_id;

    static constexpr std::string_view record_name = "LocalRoomMessageItem";
    static constexpr auto fields() {
        using R = LocalRoomMessageItem;
        return std::tuple{record::field("bodyJson", &R::body_json), record::field("cachedAt", &R::cached_at),
                          record::field("roomSequence", &R::room_sequence),
                          record::field("serverMessageId", &R::server_message_id)};
    }
};

struct LocalRoomMessageReadResult {
    std::vector<LocalRoomMessageItem> items;
    std::int64_t latest_sequence = 0;
    std::string room_id;
    std::string state;
    std::optional<std::string> synced_at;

    static constexpr std::string_view record_name = "LocalRoomMessageReadResult";
    static constexpr auto fields() {
        using R = LocalRoomMessageReadResult;
        return std::tuple{record::field("items", &R::items),
                          record::field("latestSequence", &R::latest_sequence),
                          record::field("roomId", &R::room_id), record::field("state", &R::state),
                          record::field("syncedAt", &R::synced_at)};
    }
};

// Writes the batch message by message, then marks the room synced. A faulty message ends the
// command; the messages before it stay written and the state row is left alone.
Result<LocalRoomMessageSyncResult> sync_room_messages(LocalDbState& db,
                                                      const LocalRoomMessageSyncInput& input);
// The newest cached messages with a body (20 by default, 1 to 100), oldest first.
Result<LocalRoomMessageReadResult> read_room_messages(LocalDbState& db,
                                                      const LocalRoomMessageReadInput& input);

}  // namespace teroa::store
