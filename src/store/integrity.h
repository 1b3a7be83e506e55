#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// The health report of the database for the settings page. It only reads.
namespace teroa::store {

struct LocalSqliteIntegrityReport {
    std::string checked_at;
    std::int64_t database_size_bytes = 0;
    std::int64_t freelist_count = 0;
    std::string journal_mode;
    bool ok = false;
    std::int64_t page_count = 0;
    std::int64_t page_size = 0;
    std::string quick_check;
    bool recovery_required = true;
    std::int64_t wal_size_bytes = 0;

    static constexpr std::string_view record_name = "LocalSqliteIntegrityReport";
    static constexpr auto fields() {
        using R = LocalSqliteIntegrityReport;
        return std::tuple{record::field("checkedAt", &R::checked_at),
                          record::field("databaseSizeBytes", &R::database_size_bytes),
                          record::field("freelistCount", &R::freelist_count),
                          record::field("journalMode", &R::journal_mode),
                          record::field("ok", &R::ok),
                          record::field("pageCount", &R::page_count),
                          record::field("pageSize", &R::page_size),
                          record::field("quickCheck", &R::quick_check),
                          record::field("recoveryRequired", &R::recovery_required),
                          record::field("walSizeBytes", &R::wal_size_bytes)};
    }
};

// The file's size; 0 when it is not there; any other failure as the system error text.
Result<std::int64_t> local_file_size_or_zero(const std::filesystem::path& path);
// The database path's text followed by "-wal".
std::filesystem::path wal_path_for(const std::filesystem::path& db_path);

// A damaged database is a report with ok false, not a failure.
Result<LocalSqliteIntegrityReport> check_local_sqlite_integrity(LocalDbState& db);

}  // namespace teroa::store
