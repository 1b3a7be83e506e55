/*
 * Fetches SQLite's FTS5 extension interface for a connection and uses it to register auxiliary
 * functions once per connection. The record of what is registered lives in the connection's own
 * client data, so a new connection starts without marks and registers again.
 */
#include "store/fts5_api.h"

#include <string>

namespace teroa::store {

Result<fts5_api*> fts5_api_of(sqlite::Connection& db) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK)
        return fail(db.error_text());
    fts5_api* api = nullptr;
    // FTS5 writes its interface pointer through the bound address. The type string must match
    // exactly, or api stays null; that null check stands in for checking the step result.
    sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (api == nullptr) return fail("the full-text module is not available");
    return api;
}

Status ensure_fts5_function(sqlite::Connection& db, const char* name, fts5_extension_function function) {
    // The connection keeps a mark under the function's own name once it is registered.
    const std::string mark_name = std::string("teroa.fts5.") + name;
    if (sqlite3_get_clientdata(db.handle(), mark_name.c_str()) != nullptr) return {};
    TEROA_TRY(fts5_api * api, fts5_api_of(db));
    if (api->xCreateFunction(api, name, nullptr, function, nullptr) != SQLITE_OK) return fail(db.error_text());
    // Only the non-null address matters. It is static so that it outlives the connection, and
    // needs no destructor. The mark is set after registration succeeds, so a failed attempt is
    // tried again next time.
    static char mark = 0;
    sqlite3_set_clientdata(db.handle(), mark_name.c_str(), &mark, nullptr);
    return {};
}

}  // namespace teroa::store
