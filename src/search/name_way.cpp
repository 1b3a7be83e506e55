/*
 * Looks up local files by name with a LIKE query and returns one FoundFile per row, most recently
 * updated first, up to the prepared limit; a failure at any step ends the lookup with no partial
 * list.
 */
#include "search/search_ways.h"

#include <utility>

#include "core/time.h"
#include "search/search_query.h"

namespace teroa::search {

Result<std::vector<FoundFile>> name_way(sqlite::Connection& db, const SearchQuery& prepared) {
    const std::string_view q = prepared.text;
    // "src/a" and "~a" also search local_path; "a~b" searches file_name alone, since a tilde
    // counts only in front.
    const bool path_like =
        q.find_first_of("/\\") != std::string_view::npos || (!q.empty() && q.front() == '~');
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare(path_like
                       ? "SELECT id, file_name, local_path, updated_at FROM local_files "
                         "WHERE file_name LIKE ?1 OR local_path LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"
                       : "SELECT id, file_name, local_path, updated_at FROM local_files "
                         "WHERE file_name LIKE ?1 ORDER BY updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all(like_pattern(q), prepared.limit));
    std::vector<FoundFile> items;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return items;
        FoundFile item;
        // Indexes follow the SELECT list, which both statements must keep in the same order.
        TEROA_TRY(item.local_file_id, query.text(0));
        TEROA_TRY(item.name, query.text(1));
        TEROA_TRY(item.path, query.text(2));
        TEROA_TRY(const std::int64_t updated, query.integer(3));
        item.updated_at = unix_millis_to_rfc3339(updated);
        items.push_back(std::move(item));
    }
}

}  // namespace teroa::search
