/*
 * Tracks analysis requests in a SQLite table, one row per combination of file, resource and
 * checksum. Staging selects files that need work, marks them PENDING and returns them as
 * candidates; marking later turns those rows into SYNCED or FAILED, and failed rows can be staged
 * again while attempts remain. The request id ties the two together: both compute it from the same
 * three values, so they reach the same row. Each operation holds the database lock from its first
 * query to its return.
 */
#include "text/analysis_ledger.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/sha256.h"
#include "core/time.h"
#include "text/file_types.h"

namespace teroa::text {
namespace {

struct BackfillRow {
    std::string file_id;
    std::string file_name;
    std::string local_path;
    std::string resource_id;
    std::optional<std::string> checksum;
    // Attempts made before this staging; 0 when the current content has no request yet.
    std::int64_t attempt_count = 0;
};

// Never-requested files first, then failed requests from the longest unattended; among equals
// the most recently changed file first.
Result<std::vector<BackfillRow>> select_backfill_rows(sqlite::Connection& db, std::int64_t max_attempts,
                                                      std::int64_t rows) {
    // The left join compares checksums too, so a file whose content changed finds no matching
    // request and counts as never requested, with its attempts back at 0. COALESCE makes a NULL
    // checksum equal an empty one, in line with analysis_request_id. Rows that are PENDING or
    // SYNCED match neither branch of the last condition and are left out. A missing request sorts
    // with time 0, ahead of any failed one.
    TEROA_TRY(sqlite::Statement query,
              db.prepare(
                  "SELECT f.id, f.file_name, f.local_path, f.resource_id, f.checksum, "
                  "COALESCE(r.attempt_count, 0) FROM local_files f "
                  "JOIN managed_folders m ON m.id = f.local_folder_id "
                  "LEFT JOIN local_file_analysis_requests r ON r.local_file_id = f.id "
                  "AND r.resource_id = f.resource_id AND COALESCE(r.checksum, '') = COALESCE(f.checksum, '') "
                  "WHERE f.resource_id IS NOT NULL AND f.sync_status = 'SYNCED' "
                  "AND m.status = 'ACTIVE' AND m.sync_enabled = 1 "
                  "AND (r.id IS NULL OR (r.status = 'FAILED' AND r.attempt_count < ?1)) "
                  "ORDER BY COALESCE(r.updated_at, 0) ASC, f.updated_at DESC LIMIT ?2"));
    TEROA_CHECK(query.bind_all(max_attempts, rows));
    std::vector<BackfillRow> found;
    for (;;) {
        TEROA_TRY(const bool row, query.step());
        if (!row) return found;
        BackfillRow file;
        TEROA_TRY(file.file_id, query.text(0));
        TEROA_TRY(file.file_name, query.text(1));
        TEROA_TRY(file.local_path, query.text(2));
        TEROA_TRY(file.resource_id, query.text(3));
        TEROA_TRY(file.checksum, query.optional_text(4));
        TEROA_TRY(file.attempt_count, query.integer(5));
        found.push_back(std::move(file));
    }
}

// Asks only whether stat succeeds on the path. The file is not opened, and a directory would pass
// as well.
bool path_is_readable(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Folds only the ASCII letters A to Z, so the result does not depend on the locale. Blanks are not
// trimmed: "Synced" matches, "synced " does not.
bool is_synced_text(std::string_view status) {
    static constexpr std::string_view synced = "synced";
    if (status.size() != synced.size()) return false;
    for (std::size_t i = 0; i < status.size(); ++i) {
        char c = status[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != synced[i]) return false;
    }
    return true;
}

}  // namespace

std::string analysis_request_id(std::string_view local_file_id, std::string_view resource_id,
                                const std::optional<std::string>& checksum) {
    std::string text;
    // The two colons use 2 of the 66 extra bytes, which leaves 64 for the checksum. A longer one
    // still works, as the string then grows.
    text.reserve(local_file_id.size() + resource_id.size() + 66);
    text.append(local_file_id).append(":").append(resource_id).append(":");
    if (checksum.has_value()) text.append(*checksum);
    return sha256_hex(text);
}

Result<LocalFileAnalysisBackfillStageResult> stage_local_file_analysis_backfill(
    store::LocalDbState& state, const std::optional<LocalFileAnalysisBackfillStageInput>& input) {
    const std::optional<std::int64_t> asked_limit = input.has_value() ? input->limit : std::nullopt;
    const std::optional<std::int64_t> asked_attempts = input.has_value() ? input->max_attempts : std::nullopt;
    // A limit of 0 becomes 1 and 50 becomes 20; without one it is 3. The attempts below follow the
    // same pattern with an upper bound of 10.
    const std::int64_t limit = asked_limit.has_value()
                                   ? std::clamp<std::int64_t>(*asked_limit, 1, max_analysis_limit)
                                   : default_analysis_limit;
    const std::int64_t max_attempts =
        asked_attempts.has_value() ? std::clamp<std::int64_t>(*asked_attempts, 1, max_analysis_attempts)
                                   : default_analysis_attempts;

    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    const std::int64_t now = now_unix_millis();
    // Reads more rows than needed because some may be skipped below: a limit of 3 reads up to 12
    // rows, the highest limit of 20 up to 80.
    TEROA_TRY(const std::vector<BackfillRow> rows,
              select_backfill_rows(db, max_attempts, limit * analysis_rows_per_candidate));

    LocalFileAnalysisBackfillStageResult result;
    for (const BackfillRow& row : rows) {
        if (static_cast<std::int64_t>(result.candidates.size()) >= limit) break;
        // A file passed over here gets no write, so its attempt count does not move.
        if (!is_supported_extension(row.local_path) || !path_is_readable(row.local_path)) continue;
        // A new request starts at attempt 1, while a failed one goes up by one and loses its old
        // error. created_at keeps the time of the first staging.
        TEROA_CHECK(db.execute(
            "INSERT INTO local_file_analysis_requests (id, local_file_id, resource_id, checksum, status, "
            "attempt_count, error_message, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'PENDING', 1, "
            "NULL, ?5, ?5) "
            "ON CONFLICT(id) DO UPDATE SET status = 'PENDING', attempt_count = attempt_count + 1, "
            "error_message = NULL, updated_at = excluded.updated_at",
            analysis_request_id(row.file_id, row.resource_id, row.checksum), row.file_id, row.resource_id,
            row.checksum, now));
        // The initialiser is positional, so it must follow the member order of the struct. The
        // count mirrors what the statement above wrote: 0 before gives 1, 2 before gives 3.
        LocalFileAnalysisCandidate candidate{row.attempt_count + 1, row.checksum, row.file_name,
                                             row.file_id,           std::nullopt, row.resource_id};
        if (const auto mime = mime_type_for_path(row.local_path)) candidate.mime_type = std::string(*mime);
        result.candidates.push_back(std::move(candidate));
    }
    result.staged_at = unix_millis_to_rfc3339(now);
    return result;
}

Result<store::SyncMarkResult> mark_local_file_analyses_sent(store::LocalDbState& state,
                                                            const LocalFileAnalysesMarkInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    const std::int64_t now = now_unix_millis();
    store::SyncMarkResult counts{unix_millis_to_rfc3339(now), 0, 0};
    for (const LocalFileAnalysisMarkInput& result : input.results) {
        const bool synced = is_synced_text(result.status);
        // Both counters count results, not rows: if one request appears twice in the input, both
        // are counted, and the later outcome stays in the table.
        ++(synced ? counts.synced_count : counts.failed_count);
        // On conflict attempt_count is left alone, because staging already counted this try. Only
        // a row created here starts at 1. The error text is replaced even by NULL, so a success
        // clears an earlier message.
        TEROA_CHECK(db.execute(
            "INSERT INTO local_file_analysis_requests (id, local_file_id, resource_id, checksum, status, "
            "attempt_count, error_message, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 1, ?6, ?7, "
            "?7) "
            "ON CONFLICT(id) DO UPDATE SET status = excluded.status, error_message = excluded.error_message, "
            "updated_at = excluded.updated_at",
            analysis_request_id(result.local_file_id, result.resource_id, result.checksum),
            result.local_file_id, result.resource_id, result.checksum, synced ? "SYNCED" : "FAILED",
            result.error_message, now));
    }
    return counts;
}

Result<LocalFileAnalysisStatus> get_local_file_analysis_status(
    store::LocalDbState& state, const std::optional<LocalFileAnalysisStatusInput>& input) {
    const std::optional<std::int64_t> asked = input.has_value() ? input->max_attempts : std::nullopt;
    // Only a lower bound applies here: 0 becomes 1, while 50 stays 50.
    const std::int64_t max_attempts =
        asked.has_value() ? std::max<std::int64_t>(*asked, 1) : default_analysis_attempts;
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    sqlite::Connection& db = *lock;
    LocalFileAnalysisStatus status;
    {
        // Each comparison yields 0 or 1 in SQLite, so SUM counts the matches; over an empty table
        // SUM is NULL, which COALESCE turns into 0. Retryable failures are also part of the failed
        // count: with failures at 1 and 3 attempts and a maximum of 3, failed is 2 and retryable
        // is 1.
        TEROA_TRY(
            sqlite::Statement counts,
            db.prepare("SELECT COALESCE(SUM(status = 'PENDING'), 0), COALESCE(SUM(status = 'FAILED'), 0), "
                       "COALESCE(SUM(status = 'SYNCED'), 0), "
                       "COALESCE(SUM(status = 'FAILED' AND attempt_count < ?1), 0) "
                       "FROM local_file_analysis_requests"));
        TEROA_CHECK(counts.bind(1, max_attempts));
        TEROA_TRY(const bool row, counts.step());
        if (row) {
            TEROA_TRY(status.pending_count, counts.integer(0));
            TEROA_TRY(status.failed_count, counts.integer(1));
            TEROA_TRY(status.synced_count, counts.integer(2));
            TEROA_TRY(status.retryable_failed_count, counts.integer(3));
        }
    }
    {
        // Failures without a message are skipped, so a newer one of that kind does not hide the
        // last useful text.
        TEROA_TRY(sqlite::Statement latest,
                  db.prepare("SELECT error_message FROM local_file_analysis_requests WHERE status = 'FAILED' "
                             "AND error_message IS NOT NULL AND error_message <> '' "
                             "ORDER BY updated_at DESC LIMIT 1"));
        TEROA_TRY(const bool row, latest.step());
        if (row) {
            TEROA_TRY(status.latest_error_message, latest.optional_text(0));
        }
    }
    status.read_at = unix_millis_to_rfc3339(now_unix_millis());
    return status;
}

}  // namespace teroa::text
