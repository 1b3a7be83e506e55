#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "search/search_ways.h"
#include "store/sqlite.h"

// What the ways read alike: rows of files keyed by their full-text rowid, and the texts of rows.
//
// The ways pick their rows with the same joins, filters and order as the plain statements of each
// way, but select only the narrow columns; the snippet or the content is then read for the chosen
// rows alone. The order of rows that tie on every sort key is the order in which the full-text
// table yields them (ascending rowid), which the narrow statements keep.
namespace teroa::search {

// The content way's plain statements, which the phrase way prepares too when its miss decides
// that the content way finds nothing.
inline constexpr const char* content_rows_sql =
    "SELECT local_file_fts.rowid, f.id, f.file_name, f.local_path, f.updated_at "
    "FROM local_file_fts JOIN local_files f ON f.id = local_file_fts.local_file_id "
    "WHERE local_file_fts.content LIKE ?1 ORDER BY f.updated_at DESC LIMIT ?2";
inline constexpr const char* content_sql = "SELECT content FROM local_file_fts WHERE rowid = ?1";

struct Row {
    std::int64_t fts_rowid = 0;
    FoundFile file;
};

// Reads fts rowid, id, file_name, local_path and updated_at.
Result<Row> read_row(const sqlite::Statement& query);
Result<std::vector<Row>> read_rows(sqlite::Statement& query);

// The one text column of a statement keyed by a full-text rowid; none when no row comes back.
Result<std::optional<std::optional<std::string>>> column_for(sqlite::Statement& query, std::int64_t rowid);

// The text straight from the table that stores it: through the full-text table every text would
// be copied once more.
Result<sqlite::Statement> prepare_contents(sqlite::Connection& db);

}  // namespace teroa::search
