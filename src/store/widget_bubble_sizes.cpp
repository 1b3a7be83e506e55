/*
 * Keeps one width and height per bubble type in a SQLite table. Storing checks the input and then
 * inserts or overwrites the row of that type; loading copies the whole table into memory and
 * passes the sizes to a callback. Both work directly on the connection they are given.
 */
#include "store/widget_bubble_sizes.h"

#include <ostream>
#include <vector>

#include "core/time.h"
#include "core/unicode.h"

namespace teroa::store {
namespace {

struct StoredBubbleSize {
    std::string bubble_type;
    std::int64_t width;
    std::int64_t height;
};

Result<std::vector<StoredBubbleSize>> read_stored_sizes(sqlite::Connection& connection) {
    TEROA_TRY(sqlite::Statement query,
              connection.prepare("SELECT bubble_type, width, height FROM local_widget_bubble_sizes"));
    std::vector<StoredBubbleSize> rows;
    for (;;) {
        TEROA_TRY(const bool row, query.step());
        // A false step means the rows have run out. An empty table therefore gives an empty
        // vector, not an error.
        if (!row) return rows;
        StoredBubbleSize size;
        TEROA_TRY(size.bubble_type, query.text(0));
        TEROA_TRY(size.width, query.integer(1));
        TEROA_TRY(size.height, query.integer(2));
        rows.push_back(std::move(size));
    }
}

}  // namespace

Status store_widget_bubble_size(sqlite::Connection& connection, std::string_view bubble_type,
                                std::int64_t width, std::int64_t height) {
    // Trimming comes before the empty test, so a type made only of blanks is refused, and " note "
    // and "note" share one row.
    const std::string type(unicode::trim(bubble_type));
    if (type.empty()) return fail("bubbleType is required to store a widget size");
    if (width < 1 || height < 1) return fail("widget size must be positive");
    const std::int64_t updated_at = now_unix_millis();
    // The upsert relies on bubble_type being unique: a repeated type replaces the size and time of
    // its row.
    return connection.execute(
        "INSERT INTO local_widget_bubble_sizes (bubble_type, width, height, updated_at) VALUES (?1, ?2, ?3, "
        "?4) ON "
        "CONFLICT(bubble_type) DO UPDATE SET width = excluded.width, height = excluded.height, updated_at = "
        "excluded.updated_at",
        type, width, height, updated_at);
}

void load_widget_bubble_sizes(sqlite::Connection& connection, const StoredBubbleSizeSink& apply,
                              std::ostream& errors) {
    Result<std::vector<StoredBubbleSize>> rows = read_stored_sizes(connection);
    if (!rows.ok()) {
        errors << "failed to load widget bubble sizes: " << rows.error() << '\n';
        return;
    }
    for (const StoredBubbleSize& size : *rows)
        apply(size.bubble_type, static_cast<double>(size.width), static_cast<double>(size.height));
}

}  // namespace teroa::store
