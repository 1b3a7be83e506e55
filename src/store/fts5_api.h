#pragma once

#include <sqlite3.h>

#include "core/result.h"
#include "store/sqlite.h"

namespace teroa::store {

// The full-text module's extension interface on this connection, for registering our own
// auxiliary functions.
Result<fts5_api*> fts5_api_of(sqlite::Connection& db);

// Registers our auxiliary function `name` on this connection once; later calls do nothing.
Status ensure_fts5_function(sqlite::Connection& db, const char* name, fts5_extension_function function);

}  // namespace teroa::store
