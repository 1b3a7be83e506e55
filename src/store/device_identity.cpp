/*
 * Returns the device id stored in the row with id 1 of local_device_identity, creating it on the
 * first call. Later calls take the early return and write nothing, so the id stays the same as
 * long as the row does.
 */
#include "store/device_identity.h"

#include "core/ids.h"
#include "core/time.h"

namespace teroa::store {

Result<WidgetUsageDeviceIdResult> get_or_create_widget_usage_device_id(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    {
        // The block ends the SELECT statement before the INSERT below runs on the same connection.
        TEROA_TRY(sqlite::Statement query,
                  connection->prepare("SELECT device_id FROM local_device_identity WHERE id = 1"));
        TEROA_TRY(const bool row, query.step());
        if (row) {
            TEROA_TRY(std::string stored, query.text(0));
            return WidgetUsageDeviceIdResult{std::move(stored)};
        }
    }
    std::string device_id = "tauri-widget-" + new_uuid_v4();
    const std::int64_t created_at = now_unix_millis();
    TEROA_CHECK(connection->execute(
        "INSERT INTO local_device_identity (id, device_id, created_at) VALUES (1, ?1, ?2)", device_id,
        created_at));
    return WidgetUsageDeviceIdResult{std::move(device_id)};
}

}  // namespace teroa::store
