#include "store/fts5_api.h"

namespace teroa::store {

Result<fts5_api*> fts5_api_of(sqlite::Connection& db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
        return fail(db.error_text());
    fts5_api* api = nullptr;
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (api == nullptr) return fail("the full-text module is not available");
    return api;
}

}  // namespace teroa::store
