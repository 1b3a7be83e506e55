// Reads arbitrary bytes as a restore request file; a request that reads must write back to bytes
// that read to the same request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/restore_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    teroa::Result<teroa::store::PendingSqliteRestore> read = teroa::store::read_pending_sqlite_restore(bytes);
    if (!read.ok()) return 0;
    auto again = teroa::store::read_pending_sqlite_restore(teroa::store::write_pending_sqlite_restore(*read));
    if (!again.ok() || again->backup_id != read->backup_id || again->backup_path != read->backup_path ||
        again->requested_at != read->requested_at)
        std::abort();
    return 0;
}
