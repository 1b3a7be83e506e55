/*
 * Brings the local store up in a fixed order, where a failing restore, open or schema step returns
 * at once and keeps the later ones from running.
 */
#include "store/startup.h"

#include "store/restore.h"
#include "store/schema.h"

namespace teroa::store {

Result<std::unique_ptr<LocalDbState>> start_local_store(const std::filesystem::path& db_path,
                                                        platform::DataProtection protection,
                                                        const StoredBubbleSizeSink& apply_bubble_size,
                                                        std::ostream& errors) {
    TEROA_CHECK(apply_pending_sqlite_restore(db_path));
    TEROA_TRY(sqlite::Connection connection, open_local_db_connection(db_path));
    TEROA_CHECK(run_schema(connection));
    load_widget_bubble_sizes(connection, apply_bubble_size, errors);
    // The connection moves into the state, whose lock then guards its use.
    return std::make_unique<LocalDbState>(std::move(connection), db_path, std::move(protection));
}

}  // namespace teroa::store
