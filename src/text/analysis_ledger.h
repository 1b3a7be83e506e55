#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "store/local_db.h"
#include "store/sync_mark_result.h"

// The ledger of analysis requests: for every synced file and every checksum of its content,
// whether the pages delivered its key sentences to the service, failed, or are on it, and how often
// it was tried. Staging picks the files that still need an analysis; marking records outcomes.
namespace teroa::text {

inline constexpr std::int64_t default_analysis_limit = 3;
inline constexpr std::int64_t max_analysis_limit = 20;
inline constexpr std::int64_t default_analysis_attempts = 3;
inline constexpr std::int64_t max_analysis_attempts = 10;
// Rows read per staged candidate at most; skipped rows are not replaced by a second reading.
inline constexpr std::int64_t analysis_rows_per_candidate = 4;

struct LocalFileAnalysisBackfillStageInput {
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> max_attempts;

    static constexpr std::string_view record_name = "LocalFileAnalysisBackfillStageInput";
    static constexpr auto fields() {
        using R = LocalFileAnalysisBackfillStageInput;
        return std::tuple{record::field("limit", &R::limit), record::field("maxAttempts", &R::max_attempts)};
    }
};

struct LocalFileAnalysisCandidate {
    std::int64_t attempt_count = 0;
    std::optional<std::string> checksum;
    std::string file_name;
    std::string local_file_id;
    std::optional<std::string> mime_type;
    std::string resource_id;

    static constexpr std::string_view record_name = "LocalFileAnalysisCandidate";
    static constexpr auto fields() {
        using R = LocalFileAnalysisCandidate;
        return std::tuple{
            record::field("attemptCount", &R::attempt_count), record::field("checksum", &R::checksum),
            record::field("fileName", &R::file_name),         record::field("localFileId", &R::local_file_id),
            record::field("mimeType", &R::mime_type),         record::field("resourceId", &R::resource_id)};
    }
};

struct LocalFileAnalysisBackfillStageResult {
    std::vector<LocalFileAnalysisCandidate> candidates;
    std::string staged_at;

    static constexpr std::string_view record_name = "LocalFileAnalysisBackfillStageResult";
    static constexpr auto fields() {
        using R = LocalFileAnalysisBackfillStageResult;
        return std::tuple{record::field("candidates", &R::candidates),
                          record::field("stagedAt", &R::staged_at)};
    }
};

struct LocalFileAnalysisMarkInput {
    std::optional<std::string> checksum;
    std::optional<std::string> error_message;
    std::string local_file_id;
    std::string resource_id;
    std::string status;

    static constexpr std::string_view record_name = "LocalFileAnalysisMarkInput";
    static constexpr auto fields() {
        using R = LocalFileAnalysisMarkInput;
        return std::tuple{record::field("checksum", &R::checksum),
                          record::field("errorMessage", &R::error_message),
                          record::field("localFileId", &R::local_file_id),
                          record::field("resourceId", &R::resource_id), record::field("status", &R::status)};
    }
};

struct LocalFileAnalysesMarkInput {
    std::vector<LocalFileAnalysisMarkInput> results;

    static constexpr std::string_view record_name = "LocalFileAnalysesMarkInput";
    static constexpr auto fields() {
        return std::tuple{record::field("results", &LocalFileAnalysesMarkInput::results)};
    }
};

struct LocalFileAnalysisStatusInput {
    std::optional<std::int64_t> max_attempts;

    static constexpr std::string_view record_name = "LocalFileAnalysisStatusInput";
    static constexpr auto fields() {
        return std::tuple{record::field("maxAttempts", &LocalFileAnalysisStatusInput::max_attempts)};
    }
};

struct LocalFileAnalysisStatus {
    std::int64_t failed_count = 0;
    std::optional<std::string> latest_error_message;
    std::int64_t pending_count = 0;
    std::string read_at;
    std::int64_t retryable_failed_count = 0;
    std::int64_t synced_count = 0;

    static constexpr std::string_view record_name = "LocalFileAnalysisStatus";
    static constexpr auto fields() {
        using R = LocalFileAnalysisStatus;
        return std::tuple{record::field("failedCount", &R::failed_count),
                          record::field("latestErrorMessage", &R::latest_error_message),
                          record::field("pendingCount", &R::pending_count),
                          record::field("readAt", &R::read_at),
                          record::field("retryableFailedCount", &R::retryable_failed_count),
                          record::field("syncedCount", &R::synced_count)};
    }
};

// SHA-256 of "file id:resource id:checksum" in hexadecimal; no checksum hashes as the empty one.
std::string analysis_request_id(std::string_view local_file_id, std::string_view resource_id,
                                const std::optional<std::string>& checksum);

// Synced files of syncing folders with no request for their current content, or a failed one tried
// fewer than `maxAttempts` times; each gets a pending request. Files whose type has no extractor or
// whose path cannot be read are passed over.
Result<LocalFileAnalysisBackfillStageResult> stage_local_file_analysis_backfill(
    store::LocalDbState& state, const std::optional<LocalFileAnalysisBackfillStageInput>& input);

// Outcomes as the pages report them: "synced" in any letter case is delivered, any other text
// failed. A result for a request never staged creates it.
Result<store::SyncMarkResult> mark_local_file_analyses_sent(store::LocalDbState& state,
                                                            const LocalFileAnalysesMarkInput& input);

Result<LocalFileAnalysisStatus> get_local_file_analysis_status(
    store::LocalDbState& state, const std::optional<LocalFileAnalysisStatusInput>& input);

}  // namespace teroa::text
