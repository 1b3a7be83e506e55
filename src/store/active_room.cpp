/*
 * Keeps one remembered room in a table row whose id is fixed at 1, which storing, reading and
 * clearing all address. Each function takes the store's lock first and holds it until it returns.
 */
#include "store/active_room.h"

#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {

Result<ActiveProjectRoomRecord> store_active_project_room(LocalDbState& db,
                                                          const ActiveProjectRoomStoreInput& input) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    const std::string room_id(unicode::trim(input.room_id));
    if (room_id.empty()) return fail("roomId is required");
    std::optional<std::string> label;
    // A label of only spaces counts as no label: it is stored as NULL and also replaces an earlier
    // label.
    if (input.room_label.has_value()) {
        std::string trimmed(unicode::trim(*input.room_label));
        if (!trimmed.empty()) label = std::move(trimmed);
    }
    // Read once, so the row and the returned record carry the same time.
    const std::int64_t saved_at = now_unix_millis();
    // The fixed id makes a second store update the existing row instead of adding another.
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_active_project_room (id, room_id, room_label, saved_at) VALUES (1, ?1, ?2, ?3) ON "
        "CONFLICT(id) DO UPDATE SET room_id = excluded.room_id, room_label = excluded.room_label, saved_at = "
        "excluded.saved_at",
        room_id, label, saved_at));
    return ActiveProjectRoomRecord{room_id, label, unix_millis_to_rfc3339(saved_at)};
}

Result<std::optional<ActiveProjectRoomRecord>> read_active_project_room(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    TEROA_TRY(sqlite::Statement query, connection->prepare("SELECT room_id, room_label, saved_at FROM "
                                                           "local_active_project_room WHERE id = 1"));
    TEROA_TRY(const bool row, query.step());
    // No remembered room is a success with an empty optional, distinct from a failed read.
    if (!row) return std::optional<ActiveProjectRoomRecord>{};
    ActiveProjectRoomRecord record;
    TEROA_TRY(record.room_id, query.text(0));
    TEROA_TRY(record.room_label, query.optional_text(1));
    TEROA_TRY(const std::int64_t saved_at, query.integer(2));
    record.saved_at = unix_millis_to_rfc3339(saved_at);
    return std::optional<ActiveProjectRoomRecord>{std::move(record)};
}

Status clear_active_project_room(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    // Clearing when there is no row also succeeds, since a DELETE that matches nothing is no error
    // in SQLite.
    return connection->execute("DELETE FROM local_active_project_room WHERE id = 1");
}

}  // namespace teroa::store
