#include "store/local_db.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/private_files.h"

namespace teroa::store {

Result<std::filesystem::path> resolve_local_db_path(const Result<std::filesystem::path>& app_data_dir) {
    if (!app_data_dir.ok()) return fail("app_data_dir resolve failed: " + app_data_dir.error());
    TEROA_CHECK(create_private_dirs(*app_data_dir));
    return *app_data_dir / std::string(local_db_file_name);
}

Result<sqlite::Connection> open_connection(const std::filesystem::path& path) {
    return sqlite::Connection::open(path.string());
}

Result<sqlite::Connection> open_local_db_connection(const std::filesystem::path& path) {
    // Made 0600 before SQLite sees it: the log and shared-memory files take the database's mode.
    // When this fails SQLite's own open reports why.
    if (Result<int> fd = open_private_file(path, O_RDWR | O_CREAT); fd.ok()) ::close(*fd);
    TEROA_TRY(sqlite::Connection connection, open_connection(path));
    // Either pragma may fail on an unusual file system; the connection still works without it.
    (void)connection.execute_batch("PRAGMA journal_mode = WAL");
    (void)connection.execute_batch("PRAGMA foreign_keys = ON");
    // Pages are read from a mapping of the file instead of one read call per page: a search
    // reads the whole text of each row it returns (tens of pages a row), and on a full index
    // those calls cost about half of a common word's answer. The mapping is only address space
    // (64 GiB, the library's compiled limit; a full index of 10,000 documents is about 5 GiB);
    // the file is never truncated under an open connection (a restore replaces it by renaming).
    (void)connection.execute_batch("PRAGMA mmap_size = 68719476736");
    return connection;
}

}  // namespace teroa::store
