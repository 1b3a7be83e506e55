#include "store/search_grams.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "store/sqlite_utf8.h"

namespace teroa::store {
namespace {

void append_hex(std::string& out, std::uint32_t value) {
    char digits[8];
    std::size_t n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        out.push_back(digits[--n]);
}

void append_unigram_term(std::string& out, std::uint32_t c) {
    out.push_back('u');
    append_hex(out, c);
}

void append_bigram_term(std::string& out, std::uint32_t first, std::uint32_t second) {
    out.push_back('b');
    append_hex(out, first);
    out.push_back('g');
    append_hex(out, second);
}

// A set of nonzero keys in one open-addressed array: a document's text asks it twice a character,
// and a node-based set spent most of that time allocating.
class KeySet {
public:
    // Starts small and doubles: a long text can have few distinct keys, and a table sized by its
    // length missed the cache on every probe.
    KeySet() : slots_(1024) {}

    // Whether `key` was new.
    bool insert(std::uint64_t key) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        if (!place(slots_, key)) return false;
        ++size_;
        return true;
    }

private:
    static bool place(std::vector<std::uint64_t>& slots, std::uint64_t key) {
        const std::size_t mask = slots.size() - 1;
        // The product's top bits: they depend on every bit of the key.
        const int bits = std::countr_zero(slots.size());
        for (std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));;
             i = (i + 1) & mask) {
            if (slots[i] == key) return false;
            if (slots[i] == 0) {
                slots[i] = key;
                return true;
            }
        }
    }
    void grow() {
        std::vector<std::uint64_t> larger(slots_.size() * 2);
        for (const std::uint64_t key : slots_)
            if (key != 0) place(larger, key);
        slots_ = std::move(larger);
    }

    std::vector<std::uint64_t> slots_;
    std::size_t size_ = 0;
};

Result<bool> keys_table_present(sqlite::Connection& db) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'local_file_search_keys'"));
    return query.step();
}

Status fill_from_full_text_rows(sqlite::Connection& db) {
    TEROA_CHECK(db.execute_batch(search_grams_schema));
    TEROA_CHECK(
        db.execute("INSERT INTO local_file_search_keys (fts_rowid, local_file_id, text_bytes) "
                   "SELECT rowid, local_file_id, max(coalesce(length(CAST(file_name AS BLOB)), 0), "
                   "coalesce(length(CAST(content AS BLOB)), 0)) FROM local_file_fts"));
    TEROA_TRY(sqlite::Statement rows, db.prepare("SELECT rowid, content FROM local_file_fts"));
    TEROA_TRY(sqlite::Statement insert,
              db.prepare("INSERT INTO local_file_search_grams (rowid, grams) VALUES (?1, ?2)"));
    for (;;) {
        TEROA_TRY(const bool found, rows.step());
        if (!found) return {};
        TEROA_TRY(const std::int64_t rowid, rows.integer(0));
        TEROA_TRY(const std::optional<std::string> content, rows.optional_text(1));
        TEROA_CHECK(insert.reset());
        TEROA_CHECK(insert.bind_all(rowid, content_gram_terms(content.value_or(std::string()))));
        TEROA_CHECK(insert.run());
    }
}

}  // namespace

std::vector<std::uint32_t> like_characters(std::string_view text) {
    std::vector<std::uint32_t> out(text.size());
    std::size_t n = 0;
    for_each_like_character(text, [&](std::uint32_t c) {
        out[n++] = c;  // never more characters than bytes
        return true;
    });
    out.resize(n);
    return out;
}

std::string unigram_term(std::uint32_t c) {
    std::string term;
    append_unigram_term(term, c);
    return term;
}

std::string bigram_term(std::uint32_t first, std::uint32_t second) {
    std::string term;
    append_bigram_term(term, first, second);
    return term;
}

std::string content_gram_terms(std::string_view content) {
    // Keys are never 0: a pair is keyed above 2^32 (its first character is never 0), a single
    // character below, and no character is 0 (the LIKE reading stops there). The characters are
    // read in one pass, each pair as its second character arrives, in the order of the terms.
    KeySet seen;
    std::string out;
    std::uint32_t previous = 0;
    for_each_like_character(content, [&](std::uint32_t c) {
        if (previous != 0 && seen.insert((static_cast<std::uint64_t>(previous) << 32) | c)) {
            out.push_back(' ');
            append_bigram_term(out, previous, c);
        }
        if (seen.insert(c)) {
            if (!out.empty()) out.push_back(' ');
            append_unigram_term(out, c);
        }
        previous = c;
        return true;
    });
    return out;
}

Status add_search_grams(sqlite::Connection& db, std::int64_t fts_rowid, std::string_view file_id,
                        std::string_view file_name, std::string_view content,
                        std::optional<std::string_view> gram_terms) {
    TEROA_TRY(const bool present, keys_table_present(db));
    if (!present) return {};
    const auto text_bytes = static_cast<std::int64_t>(std::max(file_name.size(), content.size()));
    // A rowid may come again after rows were deleted without this index knowing (by hand, say):
    // the newer row replaces whatever the index still held for it. Not with INSERT OR REPLACE:
    // that statement opens a statement journal, which makes every full-text table of the
    // transaction write its pending terms out as a segment of their own, one per file in a scan.
    TEROA_CHECK(db.execute("DELETE FROM local_file_search_keys WHERE fts_rowid = ?1", fts_rowid));
    TEROA_CHECK(db.execute(
        "INSERT INTO local_file_search_keys (fts_rowid, local_file_id, text_bytes) VALUES (?1, ?2, ?3)",
        fts_rowid, file_id, text_bytes));
    TEROA_CHECK(db.execute("DELETE FROM local_file_search_grams WHERE rowid = ?1", fts_rowid));
    if (gram_terms.has_value())
        return db.execute("INSERT INTO local_file_search_grams (rowid, grams) VALUES (?1, ?2)", fts_rowid,
                          *gram_terms);
    return db.execute("INSERT INTO local_file_search_grams (rowid, grams) VALUES (?1, ?2)", fts_rowid,
                      content_gram_terms(content));
}

Status remove_search_grams(sqlite::Connection& db, std::int64_t fts_rowid) {
    TEROA_TRY(const bool present, keys_table_present(db));
    if (!present) return {};
    TEROA_CHECK(db.execute("DELETE FROM local_file_search_keys WHERE fts_rowid = ?1", fts_rowid));
    return db.execute("DELETE FROM local_file_search_grams WHERE rowid = ?1", fts_rowid);
}

Result<std::optional<std::vector<std::int64_t>>> search_gram_rowids_of_file(sqlite::Connection& db,
                                                                            std::string_view file_id) {
    TEROA_TRY(const bool present, keys_table_present(db));
    if (!present) return std::optional<std::vector<std::int64_t>>{};
    TEROA_TRY(sqlite::Statement rows,
              db.prepare("SELECT fts_rowid FROM local_file_search_keys WHERE local_file_id = ?1"));
    TEROA_CHECK(rows.bind_all(file_id));
    std::vector<std::int64_t> rowids;
    for (;;) {
        TEROA_TRY(const bool found, rows.step());
        if (!found) break;
        TEROA_TRY(const std::int64_t rowid, rows.integer(0));
        rowids.push_back(rowid);
    }
    return std::optional<std::vector<std::int64_t>>{std::move(rowids)};
}

Status ensure_search_grams(sqlite::Connection& db) {
    TEROA_TRY(const bool present, keys_table_present(db));
    // Every statement of the schema is conditional: this only adds what an older side index lacks.
    if (present) return db.execute_batch(search_grams_schema);
    return sqlite::atomically(db, [&db] { return fill_from_full_text_rows(db); });
}

}  // namespace teroa::store
