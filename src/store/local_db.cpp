#include "store/local_db.h"

#include <system_error>

#include "core/io_error.h"

namespace teroa::store {

Result<std::filesystem::path> resolve_local_db_path(const Result<std::filesystem::path>& app_data_dir) {
    if (!app_data_dir.ok()) return fail("app_data_dir resolve failed: " + app_data_dir.error());
    std::error_code ec;
    std::filesystem::create_directories(*app_data_dir, ec);
    if (ec) return fail(io_error_text(ec));
    return *app_data_dir / std::string(local_db_file_name);
}

Result<sqlite::Connection> open_connection(const std::filesystem::path& path) {
    return sqlite::Connection::open(path.string());
}

Result<sqlite::Connection> open_local_db_connection(const std::filesystem::path& path) {
    TEROA_TRY(sqlite::Connection connection, open_connection(path));
    // Either pragma may fail on an unusual file system; the connection still works without it.
    (void)connection.execute_batch("PRAGMA journal_mode = WAL");
    (void)connection.execute_batch("PRAGMA foreign_keys = ON");
    return connection;
}

}  // namespace teroa::store
