#include "store/integrity.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/io_error.h"
#include "core/time.h"
#include "core/unicode.h"
#include "store/backups.h"

namespace teroa::store {
namespace {

// Returns one column of the first row and ignores further rows. For quick_check, which may list
// several problems, that keeps the first one. Types other than std::string are read as integers.
template <class T>
Result<T> first_column(sqlite::Connection& connection, std::string_view sql, int column = 0) {
    TEROA_TRY(sqlite::Statement query, connection.prepare(sql));
    TEROA_TRY(const bool row, query.step());
    if (!row) return fail("Query returned no rows");
    if constexpr (std::is_same_v<T, std::string>) {
        return query.text(column);
    } else {
        return query.integer(column);
    }
}

}  // namespace

Result<std::int64_t> local_file_size_or_zero(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return std::int64_t{0};
        return fail(io_error_text(errno));
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::filesystem::path wal_path_for(const std::filesystem::path& db_path) {
    // The suffix is added to the whole name and does not replace the extension: "a.db" gives
    // "a.db-wal".
    return path_text(db_path) + "-wal";
}

Result<LocalSqliteIntegrityReport> check_local_sqlite_integrity(LocalDbState& db) {
    TEROA_TRY(LocalDbState::Lock connection, db.lock());
    LocalSqliteIntegrityReport report;
    TEROA_TRY(report.quick_check, first_column<std::string>(*connection, "PRAGMA quick_check"));
    TEROA_TRY(report.journal_mode, first_column<std::string>(*connection, "PRAGMA journal_mode"));
    TEROA_TRY(report.page_count, first_column<std::int64_t>(*connection, "PRAGMA page_count"));
    TEROA_TRY(report.freelist_count, first_column<std::int64_t>(*connection, "PRAGMA freelist_count"));
    TEROA_TRY(report.page_size, first_column<std::int64_t>(*connection, "PRAGMA page_size"));
    // Column 2 of database_list is the file path, after the sequence number and the schema name;
    // the first row is the main database.
    TEROA_TRY(const std::string file, first_column<std::string>(*connection, "PRAGMA database_list", 2));

    const std::string_view trimmed = unicode::trim(file);
    // An in-memory or temporary database has an empty path, and both sizes then stay 0.
    if (!trimmed.empty()) {
        const std::filesystem::path path{std::string(trimmed)};
        TEROA_TRY(report.database_size_bytes, local_file_size_or_zero(path));
        TEROA_TRY(report.wal_size_bytes, local_file_size_or_zero(wal_path_for(path)));
    }
    report.ok = report.quick_check == "ok";
    // The exact opposite of ok; the member starts as true, so an unfilled report does not look
    // healthy.
    report.recovery_required = !report.ok;
    report.checked_at = now_rfc3339();
    return report;
}

}  // namespace teroa::store
