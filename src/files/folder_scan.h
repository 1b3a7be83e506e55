#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "files/index_common.h"
#include "files/text_extractor.h"
#include "store/local_db.h"

// Bringing the index up to date on demand: a whole managed folder, or one indexed file.
namespace teroa::files {

struct ManagedFolderScanResult {
    std::int64_t changed_count = 0;
    std::string local_folder_id;
    std::string scanned_at;

    static constexpr std::string_view record_name = "ManagedFolderScanResult";
    static constexpr auto fields() {
        using R = ManagedFolderScanResult;
        return std::tuple{record::field("changedCount", &R::changed_count),
                          record::field("localFolderId", &R::local_folder_id),
                          record::field("scannedAt", &R::scanned_at)};
    }
};

struct LocalFileReindexInput {
    std::string local_file_id;

    static constexpr std::string_view record_name = "LocalFileReindexInput";
    static constexpr auto fields() {
        return std::tuple{record::field("localFileId", &LocalFileReindexInput::local_file_id)};
    }
};

struct LocalFileReindexResult {
    bool changed = false;
    std::optional<std::string> checksum;
    std::string local_file_id;
    std::string local_folder_id;
    std::string name;
    std::string path;
    std::string reindexed_at;
    std::string status;  // "REINDEXED" or "MISSING"

    static constexpr std::string_view record_name = "LocalFileReindexResult";
    static constexpr auto fields() {
        using R = LocalFileReindexResult;
        return std::tuple{record::field("changed", &R::changed),
                          record::field("checksum", &R::checksum),
                          record::field("localFileId", &R::local_file_id),
                          record::field("localFolderId", &R::local_folder_id),
                          record::field("name", &R::name),
                          record::field("path", &R::path),
                          record::field("reindexedAt", &R::reindexed_at),
                          record::field("status", &R::status)};
    }
};

struct FolderScanOptions {
    // Empty: the in-process extractor.
    TextExtractor extract;
    // Threads that read files; 0: one per core but one.
    std::size_t workers = 0;
    // How long one of the scan's transactions may last, and how long the next file may keep the
    // writer waiting inside it, before it commits; another connection that waits to write ends
    // it sooner.
    std::chrono::milliseconds longest_transaction{2000};
    std::chrono::milliseconds longest_stall{100};
};

// Walks the folder, records new and changed files, and a deletion for every row of the folder
// that the walk no longer lists. Files are read (metadata, checksum, text) on worker threads and
// written on a connection of the scan's own, in transactions of up to two seconds that end early
// when another connection waits to write; each file's rows and event land together. The shared
// connection's lock is taken only to begin. Scans of one folder run one after the other.
Result<ManagedFolderScanResult> scan_managed_folder(store::LocalDbState& state,
                                                    const ManagedFolderCommandInput& input);
Result<ManagedFolderScanResult> scan_managed_folder(store::LocalDbState& state,
                                                    const ManagedFolderCommandInput& input,
                                                    const FolderScanOptions& options);

// Rewrites one file's row and full-text row; "MISSING" with a deletion when the file is gone. The
// shared connection is held only to read the row: the file is hashed and its text extracted
// without it, and the result is written on a connection of the reindex's own, decided against
// the row as it stands then.
Result<LocalFileReindexResult> reindex_file(store::LocalDbState& state, const LocalFileReindexInput& input,
                                            const TextExtractor& extract = in_process_text_extractor());

}  // namespace teroa::files
