#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The last active project room, one row, so that a relaunch reopens it before the service answers.
namespace teroa::store {

struct ActiveProjectRoomStoreInput {
    std::string room_id;
    std::optional<std::string> room_label;

    static constexpr std::string_view record_name = "ActiveProjectRoomStoreInput";
    static constexpr auto fields() {
        using R = ActiveProjectRoomStoreInput;
        return std::tuple{record::field("roomId", &R::room_id), record::field("roomLabel", &R::room_label)};
    }
};

struct ActiveProjectRoomRecord {
    std::string room_id;
    std::optional<std::string> room_label;
    std::string saved_at;

    static constexpr std::string_view record_name = "ActiveProjectRoomRecord";
    static constexpr auto fields() {
        using R = ActiveProjectRoomRecord;
        return std::tuple{record::field("roomId", &R::room_id), record::field("roomLabel", &R::room_label),
                          record::field("savedAt", &R::saved_at)};
    }
};

// Takes the lock before it looks at the input: a poisoned lock wins over "roomId is required".
Result<ActiveProjectRoomRecord> store_active_project_room(LocalDbState& db,
                                                          const ActiveProjectRoomStoreInput& input);
Result<std::optional<ActiveProjectRoomRecord>> read_active_project_room(LocalDbState& db);
Status clear_active_project_room(LocalDbState& db);

}  // namespace teroa::store
