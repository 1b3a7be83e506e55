#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>

#include "core/result.h"
#include "platform/os/data_protection.h"
#include "store/local_db.h"
#include "store/widget_bubble_sizes.h"

namespace teroa::store {

// The store's part of the setup hook, after the database path is resolved: a pending restore,
// the shared connection with its pragmas, the schema, and the stored bubble sizes (whose failure
// is only a line on `errors`). Any other failure ends start-up with its text; a failed restore
// fails before the database is opened.
Result<std::unique_ptr<LocalDbState>> start_local_store(const std::filesystem::path& db_path,
                                                        platform::DataProtection protection,
                                                        const StoredBubbleSizeSink& apply_bubble_size,
                                                        std::ostream& errors);

}  // namespace teroa::store
