#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"

// The restore request file: written by the restore command, consumed by the next start.
namespace teroa::store {

inline constexpr std::string_view restore_request_file_name = "teroa-local-restore-request.json";

struct PendingSqliteRestore {
    std::string backup_id;
    std::string backup_path;
    std::string requested_at;

    static constexpr std::string_view record_name = "PendingSqliteRestore";
    static constexpr auto fields() {
        using R = PendingSqliteRestore;
        return std::tuple{record::field("backupId", &R::backup_id),
                          record::field("backupPath", &R::backup_path),
                          record::field("requestedAt", &R::requested_at)};
    }
};

// Two-space indented JSON, keys in field order, no newline after the closing brace.
std::string write_pending_sqlite_restore(const PendingSqliteRestore& request);

// Reads the file's bytes: one JSON value, an object with the three string members (a repeated key
// is refused) or an array of the three strings. Record-level errors end with
// " at line L column C" for the character where reading stopped.
Result<PendingSqliteRestore> read_pending_sqlite_restore(std::string_view bytes);

}  // namespace teroa::store
