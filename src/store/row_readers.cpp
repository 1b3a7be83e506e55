#include "store/row_readers.h"

namespace teroa::store {

Result<LocalActivityBufferItem> map_activity_buffer_row(const sqlite::Statement& row) {
    LocalActivityBufferItem item;
    TEROA_TRY(item.local_activity_id, row.text(0));
    TEROA_TRY(item.room_id, row.optional_text(1));
    TEROA_TRY(item.app_name, row.text(2));
    TEROA_TRY(item.window_title, row.optional_text(3));
    TEROA_TRY(item.duration_seconds, row.optional_integer(4));
    TEROA_TRY(item.started_at, row.text(5));
    TEROA_TRY(item.ended_at, row.text(6));
    TEROA_TRY(item.captured_at, row.text(7));
    return item;
}

Result<std::vector<LocalActivityBufferItem>> collect_activity_buffer_rows(sqlite::Statement& query) {
    std::vector<LocalActivityBufferItem> items;
    for (;;) {
        TEROA_TRY(const bool row, query.step());
        if (!row) return items;
        TEROA_TRY(LocalActivityBufferItem item, map_activity_buffer_row(query));
        items.push_back(std::move(item));
    }
}

}  // namespace teroa::store
