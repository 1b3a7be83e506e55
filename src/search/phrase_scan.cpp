#include "search/phrase_scan.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "search/border_table.h"
#include "store/fts5_api.h"
#include "store/sqlite_utf8.h"

namespace teroa::search {
namespace {

constexpr const char* scan_function = "teroa_phrase_scan";
constexpr const char* scan_sink_type = "teroa_phrase_scan_sink";

// Past this many trigrams the phrase query follows too many lists at once; a trigram standing
// this many times in a phrase has its list read that many times.
constexpr std::size_t phrase_query_most_trigrams = 64;
constexpr std::size_t phrase_query_most_repeats = 3;
// Distinct trigrams that narrow the candidates: more select fewer rows, each costs one list.
constexpr std::size_t candidate_trigrams = 8;

// Where each character of `text` begins, as the tokenizer reads it (a lead byte takes every
// continuation byte after it), with the end of the text last. NUL, which the tokenizer passes
// over, is left out.
std::vector<std::size_t> character_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const auto lead = static_cast<unsigned char>(text[i++]);
        if (lead >= 0xC0)
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                ++i;
        if (lead != 0) starts.push_back(start);
    }
    starts.push_back(text.size());
    return starts;
}

// The phrase's trigrams as they stand in it (ASCII letters folded, so that case alone does not
// make two of them), in order, repeats included.
std::vector<std::string> trigrams_of(std::string_view phrase) {
    const std::vector<std::size_t> starts = character_starts(phrase);
    std::vector<std::string> trigrams;
    if (starts.size() < 4) return trigrams;
    trigrams.reserve(starts.size() - 3);
    for (std::size_t i = 0; i + 3 < starts.size(); ++i) {
        std::string trigram;
        for (std::size_t c = 0; c < 3; ++c) {
            // Only the characters themselves, without a NUL passed over between them.
            const std::size_t from = starts[i + c];
            std::size_t to = from + 1;
            while (to < starts[i + c + 1] && phrase[to] != '\0')
                ++to;
            trigram.append(phrase.substr(from, to - from));
        }
        trigrams.push_back(std::move(trigram));
    }
    return trigrams;
}

std::string ascii_folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string quoted_phrase(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

std::string quoted_identifier(std::string_view name) { return quoted_phrase(name); }

// One character of a token as a number: its UTF-8 bytes (at most four, as the tokenizer writes
// them) packed in order, so that equal numbers are equal characters.
std::uint32_t first_character(const char* token, int bytes, int* length) {
    const auto lead = static_cast<unsigned char>(token[0]);
    int n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n = std::min(n, bytes);
    std::uint32_t key = 0;
    for (int i = 0; i < n; ++i)
        key = (key << 8) | static_cast<unsigned char>(token[i]);
    *length = n;
    return key;
}

// A search for the phrase's characters fed one character at a time, so that a text of any
// length costs one step a character and nothing is kept of it.
struct PhraseSearch {
    BorderSearch<std::vector<std::uint32_t>> search;
    std::size_t fed = 0;

    bool empty() const { return search.needle.empty(); }
    std::size_t size() const { return search.needle.size(); }
    void restart() {
        search.restart();
        fed = 0;
    }
    // True when the phrase ends with this character; it then began at fed - size().
    bool feed(std::uint32_t c) {
        ++fed;
        return search.feed(c);
    }
};

// A text's characters as the table's trigram tokenizer folds them, each as the number
// first_character() makes of it. The tokenizer reads characters as SQLite's reader does, passes
// over NUL and folds case; ASCII is folded here, and every other character is asked of the
// tokenizer itself once (the character followed by two letters gives one token that begins with
// it), so that the folding is the table's own.
struct FoldedReader {
    const Fts5ExtensionApi* api = nullptr;
    Fts5Context* fts = nullptr;
    std::vector<std::uint32_t> small;  // by value below 0x10000; 0 while not yet asked
    std::unordered_map<std::uint32_t, std::uint32_t> large;
    int rc = SQLITE_OK;

    static int first_token(void* context, int, const char* token, int bytes, int, int) {
        auto* key = static_cast<std::uint32_t*>(context);
        if (*key == 0) {
            int length = 0;
            *key = first_character(token, bytes, &length);
        }
        return SQLITE_OK;
    }

    std::uint32_t ask(const unsigned char* bytes, std::size_t n) {
        std::string probe(reinterpret_cast<const char*>(bytes), n);
        probe += "ab";
        std::uint32_t key = 0;
        const int asked = api->xTokenize(fts, probe.data(), static_cast<int>(probe.size()), &key, first_token);
        if (asked != SQLITE_OK) rc = asked;
        if (key == 0 && rc == SQLITE_OK) rc = SQLITE_ERROR;
        return key;
    }

    std::uint32_t non_ascii(std::uint32_t value, const unsigned char* bytes, std::size_t n) {
        if (value < 0x10000) {
            if (small.empty()) small.assign(0x10000, 0);
            std::uint32_t& key = small[value];
            if (key == 0) key = ask(bytes, n);
            return key;
        }
        const auto found = large.find(value);
        if (found != large.end()) return found->second;
        const std::uint32_t key = ask(bytes, n);
        large.emplace(value, key);
        return key;
    }

    // Calls each(key) for every character of the text, in order; false once the tokenizer failed.
    template <class Each>
    bool read(const char* text, std::size_t size, Each&& each) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text);
        std::size_t i = 0;
        while (i < size && rc == SQLITE_OK) {
            // ASCII without NUL, most of most texts, eight bytes at a time past the reader.
            for (; i + 8 <= size; i += 8) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, sizeof word);
                constexpr std::uint64_t ones = 0x0101010101010101ull;
                constexpr std::uint64_t highs = 0x8080808080808080ull;
                if (((word | ((word - ones) & ~word)) & highs) != 0) break;
                for (std::size_t k = 0; k < 8; ++k) {
                    std::uint32_t c = bytes[i + k];
                    if (c - 'A' < 26) c += 'a' - 'A';
                    each(c);
                }
            }
            if (i >= size) break;
            const std::size_t start = i;
            std::uint32_t c = store::read_sqlite_character(bytes, size, i);
            if (c < 0x80) {
                if (c == 0) continue;
                if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
                each(c);
                continue;
            }
            each(non_ascii(c, bytes + start, i - start));
        }
        return rc == SQLITE_OK;
    }
};

struct ScanSink {
    std::string_view phrase;
    const std::vector<int>* indexed_columns = nullptr;
    int column = 0;
    std::size_t kept_places = every_place;
    bool prepared = false;
    int phrase_tokens = 0;
    PhraseSearch search;
    FoldedReader reader;
    std::int64_t table_rows = 0;
    std::int64_t table_tokens = 0;
    std::vector<RankedMatch> rows;
    std::vector<std::int64_t> instances;  // of each row in `rows`
    std::vector<std::int64_t> row_tokens;
    std::vector<int> offsets;
};

int prepare_phrase(const Fts5ExtensionApi* api, Fts5Context* fts, ScanSink& sink) {
    sink.reader.api = api;
    sink.reader.fts = fts;
    std::vector<std::uint32_t> pattern;
    if (!sink.reader.read(sink.phrase.data(), sink.phrase.size(), [&](std::uint32_t c) { pattern.push_back(c); }))
        return sink.reader.rc;
    // The phrase's tokens are its trigrams; with fewer than three characters it has none.
    sink.phrase_tokens = pattern.size() >= 3 ? static_cast<int>(pattern.size()) - 2 : 0;
    if (sink.phrase_tokens == 0) pattern.clear();
    if (!pattern.empty()) sink.search.search = BorderSearch<std::vector<std::uint32_t>>(std::move(pattern));
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    int totals = api->xRowCount(fts, &rows);
    if (totals == SQLITE_OK) totals = api->xColumnTotalSize(fts, -1, &tokens);
    sink.table_rows = rows;
    sink.table_tokens = tokens;
    sink.prepared = totals == SQLITE_OK;
    return totals;
}

// teroa_phrase_scan(table, sink): adds the row to the sink when the sink's phrase stands in one of
// its indexed columns. Answers NULL.
void scan_row(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
              sqlite3_value** argv) {
    auto* sink = argc == 1 ? static_cast<ScanSink*>(sqlite3_value_pointer(argv[0], scan_sink_type)) : nullptr;
    if (sink == nullptr) {
        sqlite3_result_error(context, "teroa_phrase_scan() needs its sink", -1);
        return;
    }
    try {
        int rc = sink->prepared ? SQLITE_OK : prepare_phrase(api, fts, *sink);
        sink->reader.fts = fts;
        if (rc == SQLITE_OK && !sink->search.empty()) {
            const std::size_t first_offset = sink->offsets.size();
            std::int64_t instances = 0;
            std::size_t column_places = 0;
            int last_place = -1;
            for (const int column : *sink->indexed_columns) {
                const char* text = nullptr;
                int bytes = 0;
                rc = api->xColumnText(fts, column, &text, &bytes);
                if (rc != SQLITE_OK) break;
                if (text == nullptr || bytes <= 0) continue;
                PhraseSearch& search = sink->search;
                std::vector<int>* offsets = column == sink->column ? &sink->offsets : nullptr;
                search.restart();
                const bool read = sink->reader.read(text, static_cast<std::size_t>(bytes), [&](std::uint32_t c) {
                    if (!search.feed(c)) return;
                    ++instances;
                    if (offsets == nullptr) return;
                    last_place = static_cast<int>(search.fed - search.size());
                    if (column_places++ < sink->kept_places) offsets->push_back(last_place);
                });
                if (!read) {
                    rc = sink->reader.rc;
                    break;
                }
            }
            int tokens = 0;
            int column_tokens = 0;
            if (rc == SQLITE_OK && instances > 0) rc = api->xColumnSize(fts, -1, &tokens);
            if (rc == SQLITE_OK && instances > 0) rc = api->xColumnSize(fts, sink->column, &column_tokens);
            if (rc == SQLITE_OK && instances > 0) {
                RankedMatch& row = sink->rows.emplace_back();
                row.rowid = api->xRowid(fts);
                row.column_tokens = column_tokens;
                row.first_offset = first_offset;
                row.offset_count = sink->offsets.size() - first_offset;
                row.column_places = column_places;
                row.last_place = last_place;
                sink->instances.push_back(instances);
                sink->row_tokens.push_back(tokens);
            } else {
                sink->offsets.resize(first_offset);
            }
        }
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_null(context);
}

}  // namespace

bool phrase_wants_scan(std::string_view phrase) {
    const std::vector<std::string> trigrams = trigrams_of(phrase);
    if (trigrams.size() > phrase_query_most_trigrams) return true;
    std::unordered_map<std::string, std::size_t> times;
    for (const std::string& trigram : trigrams)
        if (++times[ascii_folded(trigram)] >= phrase_query_most_repeats) return true;
    return false;
}

std::string phrase_candidates_query(std::string_view phrase, std::size_t most, std::string_view column) {
    std::vector<std::string> distinct;
    std::unordered_set<std::string> seen;
    for (std::string& trigram : trigrams_of(phrase))
        if (seen.insert(ascii_folded(trigram)).second) distinct.push_back(std::move(trigram));
    if (distinct.empty() || most == 0) return {};
    // Spread over the phrase: neighbours share characters and so narrow the rows less.
    const std::size_t take = std::min(most, distinct.size());
    std::string query;
    for (std::size_t k = 0; k < take; ++k) {
        const std::size_t at = take == 1 ? 0 : k * (distinct.size() - 1) / (take - 1);
        if (!query.empty()) query += " AND ";
        if (!column.empty()) query += std::string(column) + " : ";
        query += quoted_phrase(distinct[at]);
    }
    return query;
}

namespace {

// The sink filled by a scan of the candidate rows, or of the one row `rowid` among them.
Result<ScanSink> scanned_sink(sqlite::Connection& db, std::string_view table, std::string_view phrase,
                              const std::vector<int>& indexed_columns, int column, std::size_t kept_places,
                              std::optional<std::int64_t> rowid) {
    ScanSink sink;
    sink.phrase = phrase;
    sink.indexed_columns = &indexed_columns;
    sink.column = column;
    sink.kept_places = kept_places;
    const std::string candidates = phrase_candidates_query(phrase, candidate_trigrams);
    if (candidates.empty()) return sink;  // fewer than three characters: no phrase to match
    TEROA_CHECK(store::ensure_fts5_function(db, scan_function, scan_row));
    const std::string name = quoted_identifier(table);
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT " + std::string(scan_function) + "(" + name + ", ?2) FROM " + name + " WHERE " +
                         name + " MATCH ?1" + (rowid.has_value() ? " AND rowid = ?3" : "")));
    TEROA_CHECK(query.bind(1, candidates));
    if (rowid.has_value()) TEROA_CHECK(query.bind(3, *rowid));
    if (sqlite3_bind_pointer(query.handle(), 2, &sink, scan_sink_type, nullptr) != SQLITE_OK)
        return fail(db.error_text());
    TEROA_CHECK(query.run());
    return sink;
}

}  // namespace

Result<std::vector<int>> scanned_phrase_places_of_row(sqlite::Connection& db, std::string_view table,
                                                      std::string_view phrase,
                                                      const std::vector<int>& indexed_columns, int column,
                                                      std::int64_t rowid) {
    TEROA_TRY(ScanSink sink, scanned_sink(db, table, phrase, indexed_columns, column, every_place, rowid));
    return std::move(sink.offsets);
}

Result<RankedMatches> scan_phrase_matches(sqlite::Connection& db, std::string_view table,
                                          std::string_view phrase, const std::vector<int>& indexed_columns,
                                          int column, std::size_t kept_places) {
    RankedMatches ranked;
    TEROA_TRY(ScanSink sink, scanned_sink(db, table, phrase, indexed_columns, column, kept_places, std::nullopt));
    if (!sink.prepared) return ranked;  // no candidate row
    const auto matching = static_cast<std::int64_t>(sink.rows.size());
    for (std::size_t i = 0; i < sink.rows.size(); ++i)
        sink.rows[i].rank = phrase_bm25_rank(
            {sink.instances[i], sink.row_tokens[i], sink.table_rows, sink.table_tokens}, matching);
    ranked.rows = std::move(sink.rows);
    ranked.offsets = std::move(sink.offsets);
    ranked.phrase_tokens = sink.phrase_tokens;
    return ranked;
}

}  // namespace teroa::search
