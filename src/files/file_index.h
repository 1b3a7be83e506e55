#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "store/sqlite.h"

// The rules that keep the index's three tables consistent when a file is found, changes or
// disappears: the file row, its full-text row and its pending events. Nothing here opens a
// transaction: a failure returns the database's text with the earlier statements in place, and a
// caller that wants a file's writes to land together wraps the call in one.
namespace teroa::files {

// What a caller knows of one file before it records it.
struct FileFacts {
    std::string path_text;
    std::string file_name;
    std::int64_t size = 0;
    std::optional<std::int64_t> modified_at;  // absent before 1970
    std::string checksum;
};

// Size, modification time and kind, links followed; fails with the system's text.
struct FileMetadata {
    std::int64_t size = 0;
    std::optional<std::int64_t> modified_at;
    // Only regular files are indexed: opening a FIFO, socket or device could block or consume it.
    bool regular_file = false;
    bool directory = false;
};
Result<FileMetadata> read_file_metadata(const std::filesystem::path& path);

enum class ChangeDecision { unchanged, checksum_refresh, changed };

// With a stored checksum the checksums decide; without one, an equal size and modification time
// mean the row only lacks its checksum.
ChangeDecision decide_change(const std::optional<std::string>& stored_checksum,
                             std::optional<std::int64_t> stored_size,
                             std::optional<std::int64_t> stored_modified_at, const std::string& checksum,
                             std::int64_t size, std::optional<std::int64_t> modified_at);

enum class IndexOutcome { created, updated, checksum_refreshed, unchanged, insert_ignored };

inline bool counts_as_change(IndexOutcome outcome) {
    return outcome == IndexOutcome::created || outcome == IndexOutcome::updated;
}

// The content of a file's full-text row, and its side index terms when they were computed
// beforehand (see store::add_search_grams).
struct FullText {
    std::string content;
    std::optional<std::string> gram_terms;
};

// A content with its side index terms, computed here so that no transaction waits for them.
FullText full_text_with_terms(std::string content);

// A file's full text, asked for only when its row is about to be written.
using FullTextSource = std::function<FullText()>;

// Records the current state of one existing file of the folder. A file found again while its
// deletion is still open settles that deletion and counts as changed: its full-text row went
// with the deletion and is written again, with an "UPDATED" event.
Result<IndexOutcome> index_file_state(sqlite::Connection& db, std::string_view folder_id,
                                      const FileFacts& facts, const FullTextSource& content,
                                      std::int64_t now);
// The same, extracting the text of `path` in this process when it is needed.
Result<IndexOutcome> index_file_state(sqlite::Connection& db, std::string_view folder_id,
                                      const FileFacts& facts, const std::filesystem::path& path,
                                      std::int64_t now);

// Whether `index_file_state` would write the file's full text for these facts, as the index now
// stands: a path without a row, a changed file, or one found again while its deletion is open.
// Lets a caller extract the text before its transaction instead of inside it.
Result<bool> full_text_needed(sqlite::Connection& db, std::string_view folder_id, const FileFacts& facts);

// The reason written on a "DELETED" event that the index closed because the file came back at its
// path before the deletion was delivered. A verdict that arrives for such an event later must not
// remove the file.
inline constexpr std::string_view reappeared_reason = "REAPPEARED";

// The ids of the file's open "DELETED" events.
Result<std::vector<std::string>> open_deletion_events(sqlite::Connection& db, std::string_view file_id);

// Closes those events for a file found again: each becomes "SYNCED" with the reappeared reason,
// its outbox row, if it was staged, "SENT"; so neither the pair cancellation nor a delivered
// deletion removes a file that exists.
Status settle_reappeared_deletions(sqlite::Connection& db, const std::vector<std::string>& event_ids,
                                   std::int64_t now);

// Replaces the file's full-text row with `content`, extracted beforehand (empty when extraction
// failed), so that no statement waits on a parser.
Status write_fts_row(sqlite::Connection& db, std::string_view file_id, std::string_view file_name,
                     std::string_view path_text, std::string_view content,
                     std::optional<std::string_view> gram_terms = std::nullopt);
Status delete_fts_row(sqlite::Connection& db, std::string_view file_id);

// The full-text rowid of the folder's row for a path (its smallest, when it has several); none
// when the folder has no row for it or the row has no full-text row.
Result<std::optional<std::int64_t>> full_text_rowid(sqlite::Connection& db, std::string_view folder_id,
                                                    std::string_view path_text);

struct FileEvent {
    std::string_view folder_id;
    std::optional<std::string> file_id;
    std::string_view event_type;  // "CREATED", "UPDATED", "DELETED"
    std::string_view file_name;
    std::string_view path_text;
    std::optional<std::string> hash;
    std::int64_t size = 0;
    std::optional<std::int64_t> modified_at;
    std::int64_t created_at = 0;
};
// One "PENDING" event with a new id.
Status insert_local_file_event(sqlite::Connection& db, const FileEvent& event);

// An indexed row whose file the caller found gone; `size` is the stored size with NULL as 0.
struct VanishedRow {
    std::string id;
    std::string file_name;
    std::string path_text;
    std::int64_t size = 0;
    std::optional<std::int64_t> modified_at;
    std::optional<std::string> checksum;
};

// Records a "DELETED" event unless one is open already, then drops the full-text row and marks
// the row "LOCAL_ONLY". Returns 1 when an event was recorded, 0 otherwise.
Result<int> record_vanished_row(sqlite::Connection& db, std::string_view folder_id, const VanishedRow& row,
                                std::int64_t now);

// The same for a path: 0 without writing anything when the folder has no row for it.
Result<int> record_vanished_file(sqlite::Connection& db, std::string_view folder_id,
                                 std::string_view file_name, std::string_view path_text, std::int64_t now);

}  // namespace teroa::files
