#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"

// Searching the index: a full-text phrase, then the extracted text, then names and paths (the
// ways are search/search_ways.h).
namespace teroa::files {

struct LocalFileSearchInput {
    std::string query;
    std::optional<std::int64_t> limit;

    static constexpr std::string_view record_name = "LocalFileSearchInput";
    static constexpr auto fields() {
        return std::tuple{record::field("query", &LocalFileSearchInput::query),
                          record::field("limit", &LocalFileSearchInput::limit)};
    }
};

struct LocalFileSearchItem {
    std::string local_file_id;
    std::optional<std::string> matched_text;
    std::string name;
    std::string path;
    std::string updated_at;

    static constexpr std::string_view record_name = "LocalFileSearchItem";
    static constexpr auto fields() {
        using R = LocalFileSearchItem;
        return std::tuple{record::field("localFileId", &R::local_file_id),
                          record::field("matchedText", &R::matched_text), record::field("name", &R::name),
                          record::field("path", &R::path), record::field("updatedAt", &R::updated_at)};
    }
};

struct LocalFileSearchResult {
    std::vector<LocalFileSearchItem> items;

    static constexpr std::string_view record_name = "LocalFileSearchResult";
    static constexpr auto fields() {
        return std::tuple{record::field("items", &LocalFileSearchResult::items)};
    }
};

// The hits of the first way that succeeds with rows; a failed first or second way is written to
// standard error and the next runs. Only the name-and-path way's failure is returned. With
// `readers` the phrase way reads on threads beside `db`; the caller holds `db`'s lock meanwhile,
// or `db` is itself a reader.
Result<std::vector<LocalFileSearchItem>> search_file_index(sqlite::Connection& db,
                                                           const LocalFileSearchInput& input,
                                                           store::ReaderPool* readers = nullptr);

// search_file_index on a reader beside the shared connection, without its lock, when it has no
// transaction open; done again under the lock when anything was committed meanwhile, so that the
// answer is always that of one state.
Result<LocalFileSearchResult> search_local_files(store::LocalDbState& state,
                                                 const LocalFileSearchInput& input);

// For tests: runs, when set, after a search has read beside the shared connection and before it
// checks whether anything was committed meanwhile.
void set_after_read_beside_for_test(std::function<void()> hook);

}  // namespace teroa::files
