#include "files/scan_preparation.h"

#include <algorithm>

#include "files/file_checksum.h"
#include "files/index_common.h"
#include "store/search_grams.h"

namespace teroa::files {

PreparedFile prepare_file(const std::filesystem::path& path, const StoredFolderState& stored,
                          const TextExtractor& extract) {
    PreparedFile prepared{path, std::nullopt, std::nullopt, std::nullopt, false};
    Result<FileMetadata> metadata = read_file_metadata(path);
    if (!metadata.ok() || !metadata->regular_file) return prepared;
    Result<std::string> checksum = file_checksum(path);
    if (!checksum.ok()) return prepared;
    FileFacts facts{path_text(path), file_name_text(path), metadata->size, metadata->modified_at,
                    std::move(checksum).value()};
    const auto row = stored.find(facts.path_text);
    const bool rewritten =
        row == stored.end() ||
        decide_change(row->second.checksum, row->second.size, row->second.modified_at, facts.checksum,
                      facts.size, facts.modified_at) == ChangeDecision::changed;
    if (rewritten) {
        prepared.content = full_text_content(extract(path));
        prepared.gram_terms = store::content_gram_terms(*prepared.content);
        prepared.replaces_text = row != stored.end();
    }
    prepared.facts = std::move(facts);
    return prepared;
}

ScanPreparation::ScanPreparation(const std::vector<std::filesystem::path>& files,
                                 const StoredFolderState& stored, const TextExtractor& extract,
                                 std::size_t workers)
    : files_(files),
      stored_(stored),
      extract_(extract),
      lookahead_(32 + 8 * std::max<std::size_t>(workers, 1)),
      files_ahead_(lookahead_ * 16),
      results_(files.size()) {
    const std::size_t count =
        std::min(std::max<std::size_t>(workers, 1), std::max<std::size_t>(files.size(), 1));
    for (std::size_t i = 0; i < count; ++i)
        threads_.emplace_back([this] { work(); });
}

ScanPreparation::~ScanPreparation() {
    {
        std::lock_guard held(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void ScanPreparation::work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock held(mutex_);
            // Bounded ahead of the writer by the texts waiting to be written, so that they stay few
            // (a file being read may turn out to need its text). Files whose text is not needed
            // cost little to hold: a rescan's readers go on past its unchanged files while the
            // writer is busy with the changed ones before them, within a wider bound.
            changed_.wait(held, [this] {
                return stopping_ || next_ >= files_.size() ||
                       (texts_ahead_ + reading_ < lookahead_ && next_ < taken_ + files_ahead_);
            });
            if (stopping_ || next_ >= files_.size()) return;
            index = next_++;
            ++reading_;
        }
        PreparedFile prepared = prepare_file(files_[index], stored_, extract_);
        {
            std::lock_guard held(mutex_);
            --reading_;
            if (prepared.content.has_value()) ++texts_ahead_;
            results_[index] = std::move(prepared);
        }
        changed_.notify_all();
    }
}

void ScanPreparation::wait_ready(std::size_t index) {
    std::unique_lock held(mutex_);
    changed_.wait(held, [&] { return results_[index].has_value(); });
}

bool ScanPreparation::wait_ready_for(std::size_t index, std::chrono::milliseconds timeout) {
    std::unique_lock held(mutex_);
    return changed_.wait_for(held, timeout, [&] { return results_[index].has_value(); });
}

PreparedFile ScanPreparation::take(std::size_t index) {
    PreparedFile prepared;
    {
        std::unique_lock held(mutex_);
        changed_.wait(held, [&] { return results_[index].has_value(); });
        prepared = std::move(*results_[index]);
        results_[index].reset();
        if (prepared.content.has_value()) --texts_ahead_;
        taken_ = std::max(taken_, index + 1);
    }
    changed_.notify_all();
    return prepared;
}

std::size_t scan_worker_count() {
    // At most three: more readers only took the writer's share of the processor, which is what
    // bounds a scan. On 2,000 mixed documents and eight cores, three readers scanned 124 files/s
    // against seven's 99, and 73 against 60 with every core busy.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 3);
}

}  // namespace teroa::files
