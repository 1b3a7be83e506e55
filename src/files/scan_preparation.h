#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "files/file_index.h"
#include "files/text_extractor.h"

// The part of a folder scan that reads files: metadata, checksum and, for a file the index will
// rewrite, its text. It runs on worker threads without the database, a bounded distance ahead of
// the writer, which takes the results in walk order.
namespace teroa::files {

// What the folder's rows held when the scan began; decides which files need their text.
struct StoredFileState {
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified_at;
    std::optional<std::string> checksum;
};
using StoredFolderState = std::unordered_map<std::string, StoredFileState>;  // by local path text

struct PreparedFile {
    std::filesystem::path path;
    // Absent when the metadata or the checksum could not be read: the scan skips the file.
    std::optional<FileFacts> facts;
    // The full-text content, present when the stored state said the row would be written.
    std::optional<std::string> content;
    // Its side index terms, computed with it (see store::add_search_grams).
    std::optional<std::string> gram_terms;
    // The stored state said the file changed: its row's text is to be replaced.
    bool replaces_text = false;
};

// Reads one file as the scan does, without touching the database.
PreparedFile prepare_file(const std::filesystem::path& path, const StoredFolderState& stored,
                          const TextExtractor& extract);

class ScanPreparation {
public:
    // Starts `workers` threads (at least one) over `files`; `files`, `stored` and `extract` must
    // outlive the object.
    ScanPreparation(const std::vector<std::filesystem::path>& files, const StoredFolderState& stored,
                    const TextExtractor& extract, std::size_t workers);
    // Stops the workers after the files they are reading, and joins them.
    ~ScanPreparation();
    ScanPreparation(const ScanPreparation&) = delete;
    ScanPreparation& operator=(const ScanPreparation&) = delete;

    // Waits until file `index` has been read. Files are taken in order, each once.
    void wait_ready(std::size_t index);
    // Waits at most `timeout`; whether the file is ready.
    bool wait_ready_for(std::size_t index, std::chrono::milliseconds timeout);
    PreparedFile take(std::size_t index);

private:
    void work();

    const std::vector<std::filesystem::path>& files_;
    const StoredFolderState& stored_;
    const TextExtractor& extract_;
    const std::size_t lookahead_;    // texts read and not yet taken, with the files being read
    const std::size_t files_ahead_;  // files read and not yet taken
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<PreparedFile>> results_;
    std::size_t next_ = 0;         // the next file a worker claims
    std::size_t taken_ = 0;        // files the writer has taken
    std::size_t reading_ = 0;      // files a worker is reading now
    std::size_t texts_ahead_ = 0;  // read files with their text, not yet taken
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Worker threads for a scan: one per core but one, for the writer, and three at the most.
std::size_t scan_worker_count();

}  // namespace teroa::files
