#include "store/restore_request.h"

#include <array>

#include "core/json.h"
#include "core/record_text.h"

namespace teroa::store {
namespace {

constexpr std::array<std::string_view, 3> field_keys = {"backupId", "backupPath", "requestedAt"};

}  // namespace

std::string write_pending_sqlite_restore(const PendingSqliteRestore& request) {
    std::string out = "{\n";
    const std::array<const std::string*, 3> values = {&request.backup_id, &request.backup_path,
                                                      &request.requested_at};
    for (std::size_t i = 0; i < field_keys.size(); ++i) {
        out += "  ";
        json::write_string(out, field_keys[i]);
        out += ": ";
        json::write_string(out, *values[i]);
        out += i + 1 < field_keys.size() ? ",\n" : "\n";
    }
    out += "}";
    return out;
}

Result<PendingSqliteRestore> read_pending_sqlite_restore(std::string_view bytes) {
    return record::decode_text<PendingSqliteRestore>(bytes);
}

}  // namespace teroa::store
