/*
 * Steps prepared statements into file rows and single texts: read_rows runs one to its end through
 * read_row, while column_for reruns one for each rowid, such as the statement from
 * prepare_contents.
 */
#include "search/way_rows.h"

#include <utility>

#include "core/time.h"

namespace teroa::search {
namespace {

// The same text from the full-text table's own store of its columns (content is its third).
constexpr const char* stored_content_sql = "SELECT c2 FROM local_file_fts_content WHERE id = ?1";

}  // namespace

// Columns are read by position, so a statement must select them in the order content_rows_sql
// does.
Result<Row> read_row(const sqlite::Statement& query) {
    Row row;
    TEROA_TRY(row.fts_rowid, query.integer(0));
    TEROA_TRY(row.file.local_file_id, query.text(1));
    TEROA_TRY(row.file.name, query.text(2));
    TEROA_TRY(row.file.path, query.text(3));
    TEROA_TRY(const std::int64_t updated, query.integer(4));
    row.file.updated_at = unix_millis_to_rfc3339(updated);
    return row;
}

Result<std::vector<Row>> read_rows(sqlite::Statement& query) {
    std::vector<Row> rows;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return rows;
        TEROA_TRY(Row row, read_row(query));
        rows.push_back(std::move(row));
    }
}

Result<std::optional<std::optional<std::string>>> column_for(sqlite::Statement& query, std::int64_t rowid) {
    // SQLite refuses to bind a statement already stepped for an earlier rowid until it is reset.
    TEROA_CHECK(query.reset());
    TEROA_CHECK(query.bind(1, rowid));
    TEROA_TRY(const bool found, query.step());
    // The outer none means no row; a NULL column gives an outer value holding none.
    if (!found) return std::optional<std::optional<std::string>>{};
    TEROA_TRY(std::optional<std::string> value, query.optional_text(0));
    return std::optional<std::optional<std::string>>{std::move(value)};
}

Result<sqlite::Statement> prepare_contents(sqlite::Connection& db) {
    // Preparing fails when the stored table or its c2 is absent; content_sql takes the same ?1.
    if (Result<sqlite::Statement> stored = db.prepare(stored_content_sql); stored.ok()) return stored;
    return db.prepare(content_sql);
}

}  // namespace teroa::search
