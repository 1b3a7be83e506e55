/*
 * Keeps the stored picture of each file in step with the disk: its index row, its full-text row
 * with the matching side-index entry, and the events that staging later picks up. A file found on
 * disk goes through index_file_state, which compares it with the stored row and records a CREATED
 * or UPDATED event when needed. A missing file goes through record_vanished_row, which records a
 * DELETED event and removes the full-text row but keeps the index row. That kept row lets a file
 * that returns under the same path resume its old id, after its open deletions are settled.
 */
#include "files/file_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/ids.h"
#include "core/io_error.h"
#include "files/file_event_outbox.h"
#include "files/text_extractor.h"
#include "store/search_grams.h"

namespace teroa::files {

// The terms are computed before the content is moved into the result; the other way round they
// would be built from a moved-from string.
FullText full_text_with_terms(std::string content) {
    std::string terms = store::content_gram_terms(content);
    return FullText{std::move(content), std::move(terms)};
}

// stat follows symbolic links, so the size, time and kind describe the link's target, and a
// dangling link is reported as an error.
Result<FileMetadata> read_file_metadata(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(io_error_text(errno));
    FileMetadata metadata;
    metadata.size = static_cast<std::int64_t>(info.st_size);
    // Seconds and nanoseconds are joined into milliseconds, dropping the remainder: 12 s and
    // 345,678,901 ns give 12345. A time before 1970 is not stored.
    if (info.st_mtim.tv_sec >= 0)
        metadata.modified_at =
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
    metadata.regular_file = S_ISREG(info.st_mode);
    metadata.directory = S_ISDIR(info.st_mode);
    return metadata;
}

// A stored checksum settles the question alone, so a file that was only touched is unchanged
// whatever its size and time say. Without one, equal size and time are taken as proof of the same
// content: stored 40 bytes at time 1000 against the same values gives checksum_refresh, against 41
// bytes gives changed. Two absent times compare equal, while an absent stored size means changed.
ChangeDecision decide_change(const std::optional<std::string>& stored_checksum,
                             std::optional<std::int64_t> stored_size,
                             std::optional<std::int64_t> stored_modified_at, const std::string& checksum,
                             std::int64_t size, std::optional<std::int64_t> modified_at) {
    if (stored_checksum.has_value())
        return *stored_checksum == checksum ? ChangeDecision::unchanged : ChangeDecision::changed;
    if (stored_size.has_value() && *stored_size == size && stored_modified_at == modified_at)
        return ChangeDecision::checksum_refresh;
    return ChangeDecision::changed;
}

namespace {

// The part of an index row that decide_change compares, plus its id. The optionals mirror columns
// that may be NULL.
struct StoredState {
    std::string id;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified_at;
    std::optional<std::string> checksum;
};

// The path must match the stored text exactly. A missing row is an empty optional, not an error,
// so callers can tell a new file from a failed query.
Result<std::optional<StoredState>> find_file_row(sqlite::Connection& db, std::string_view folder_id,
                                                 std::string_view path_text) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT id, size_bytes, modified_at, checksum FROM local_files "
                         "WHERE local_folder_id = ?1 AND local_path = ?2"));
    TEROA_CHECK(query.bind_all(folder_id, path_text));
    TEROA_TRY(const bool found, query.step());
    if (!found) return std::optional<StoredState>{};
    StoredState row;
    TEROA_TRY(row.id, query.text(0));
    TEROA_TRY(row.size, query.optional_integer(1));
    TEROA_TRY(row.modified_at, query.optional_integer(2));
    TEROA_TRY(row.checksum, query.optional_text(3));
    return std::optional<StoredState>{std::move(row)};
}

// Every full-text row is written here and deleted in remove_fts_rows, each together with its
// entry in the search side index. `rowid`, when given, is the one a replaced row had.
Status insert_fts_row(sqlite::Connection& db, std::string_view file_id, std::string_view file_name,
                      std::string_view path_text, std::string_view content,
                      std::optional<std::string_view> gram_terms, std::optional<std::int64_t> rowid) {
    return sqlite::atomically(db, [&]() -> Status {
        // A null rowid makes SQLite assign a new one.
        TEROA_CHECK(db.execute(
            "INSERT INTO local_file_fts (rowid, local_file_id, file_name, content, local_path) VALUES "
            "(?1, ?2, ?3, ?4, ?5)",
            rowid, file_id, file_name, content, path_text));
        // The side-index entry is tied to the full-text row through the rowid of the insert just
        // made, so no other insert may come between the two calls.
        return store::add_search_grams(db, db.last_insert_rowid(), file_id, file_name, content, gram_terms);
    });
}

// The full-text rowids of a file: through the side index's file id index, or without it by
// reading the whole table (the file id is not an indexed column of the full-text table).
Result<std::vector<std::int64_t>> fts_rowids_of_file(sqlite::Connection& db, std::string_view file_id) {
    TEROA_TRY(std::optional<std::vector<std::int64_t>> rowids, store::search_gram_rowids_of_file(db, file_id));
    // An empty list is an answer too and is returned without a scan; only a missing value, when
    // the side index cannot be used, leads to reading the table.
    if (rowids.has_value()) return std::move(*rowids);
    std::vector<std::int64_t> found;
    TEROA_TRY(sqlite::Statement rows, db.prepare("SELECT rowid FROM local_file_fts WHERE local_file_id = ?1"));
    TEROA_CHECK(rows.bind_all(file_id));
    for (;;) {
        TEROA_TRY(const bool more, rows.step());
        if (!more) return found;
        TEROA_TRY(const std::int64_t rowid, rows.integer(0));
        found.push_back(rowid);
    }
}

// Deletes the file's full-text rows; the smallest rowid deleted, if any.
Result<std::optional<std::int64_t>> remove_fts_rows(sqlite::Connection& db, std::string_view file_id) {
    return sqlite::atomically(db, [&]() -> Result<std::optional<std::int64_t>> {
        TEROA_TRY(const std::vector<std::int64_t> rowids, fts_rowids_of_file(db, file_id));
        std::optional<std::int64_t> smallest;
        for (const std::int64_t rowid : rowids) {
            // The file id check keeps a rowid the side index holds stale (a row removed and its
            // rowid reused outside this code) from deleting another file's row.
            TEROA_CHECK(db.execute("DELETE FROM local_file_fts WHERE rowid = ?1 AND local_file_id = ?2",
                                   rowid, file_id));
            // changes() reports on the latest statement, so it has to be read before
            // remove_search_grams touches the database.
            if (db.changes() > 0 && (!smallest.has_value() || rowid < *smallest)) smallest = rowid;
            TEROA_CHECK(store::remove_search_grams(db, rowid));
        }
        return smallest;
    });
}

}  // namespace

Result<IndexOutcome> index_file_state(sqlite::Connection& db, std::string_view folder_id,
                                      const FileFacts& facts, const std::filesystem::path& path,
                                      std::int64_t now) {
    // The extraction is wrapped in a callable so that it runs only if the other overload finds it
    // needs the text; an unchanged file is never opened for it here.
    return index_file_state(
        db, folder_id, facts,
        [&] {
            return FullText{full_text_content(in_process_text_extractor()(path)), {}};
        },
        now);
}

// Calls `content` at most once, and not at all for a file that is unchanged, needs only its
// checksum filled in, or lost its insert to another connection.
Result<IndexOutcome> index_file_state(sqlite::Connection& db, std::string_view folder_id,
                                      const FileFacts& facts, const FullTextSource& content,
                                      std::int64_t now) {
    TEROA_TRY(const std::optional<StoredState> stored, find_file_row(db, folder_id, facts.path_text));
    if (!stored.has_value()) {
        const std::string id = new_uuid_v4();
        // The row is inserted before the text is read, so a connection that finds the path already
        // taken returns without paying for an extraction. The NULL resource_id is what staging
        // later reads as never synced.
        TEROA_CHECK(
            db.execute("INSERT OR IGNORE INTO local_files (id, local_folder_id, file_name, local_path, "
                       "resource_id, size_bytes, checksum, sync_status, modified_at, updated_at) "
                       "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6, 'LOCAL_ONLY', ?7, ?8)",
                       id, folder_id, facts.file_name, facts.path_text, facts.size, facts.checksum,
                       facts.modified_at, now));
        // Another connection (a folder watcher) indexed the same path after the lookup.
        if (db.changes() == 0) return IndexOutcome::insert_ignored;
        // The id was made just now, so no full-text row can carry it: the insert alone replaces
        // nothing, and skips a delete that would scan the whole full-text table.
        const FullText text = content();
        TEROA_CHECK(insert_fts_row(db, id, facts.file_name, facts.path_text, text.content, text.gram_terms,
                                   std::nullopt));
        TEROA_CHECK(
            insert_local_file_event(db, FileEvent{folder_id, id, "CREATED", facts.file_name, facts.path_text,
                                                  facts.checksum, facts.size, facts.modified_at, now}));
        return IndexOutcome::created;
    }
    // An open deletion means the file has come back. The comparison is then skipped even if the
    // checksum matches, because record_vanished_row removed the full-text row and it has to be
    // written again.
    TEROA_TRY(const std::vector<std::string> deletions, open_deletion_events(db, stored->id));
    if (deletions.empty()) {
        switch (decide_change(stored->checksum, stored->size, stored->modified_at, facts.checksum, facts.size,
                              facts.modified_at)) {
            case ChangeDecision::unchanged:
                // Nothing is written, so a file that was only touched keeps its old modified_at in
                // the index.
                return IndexOutcome::unchanged;
            case ChangeDecision::checksum_refresh:
                // Only the missing checksum is filled in, which lets later runs compare by
                // content. The file itself is taken as the same, so no event is recorded and
                // sync_status stays as it was.
                TEROA_CHECK(db.execute("UPDATE local_files SET checksum = ?2, updated_at = ?3 WHERE id = ?1",
                                       stored->id, facts.checksum, now));
                return IndexOutcome::checksum_refreshed;
            case ChangeDecision::changed:
                break;
        }
    }
    // The text first: a slow or failing read must not leave the file without its old row.
    const FullText text = content();
    // Together: a row that took the new checksum without its event would look unchanged to every
    // later run, and a settled deletion without the full-text row would leave the file unsearchable.
    return sqlite::atomically(db, [&]() -> Result<IndexOutcome> {
        TEROA_CHECK(settle_reappeared_deletions(db, deletions, now));
        // The id and resource_id are left alone, so an UPDATED event staged for a synced file
        // still carries its resource id. LOCAL_ONLY holds until staging sets SYNC_PENDING.
        TEROA_CHECK(
            db.execute("UPDATE local_files SET size_bytes = ?2, modified_at = ?3, checksum = ?4, "
                       "sync_status = 'LOCAL_ONLY', updated_at = ?5 WHERE id = ?1",
                       stored->id, facts.size, facts.modified_at, facts.checksum, now));
        TEROA_CHECK(
            write_fts_row(db, stored->id, facts.file_name, facts.path_text, text.content, text.gram_terms));
        TEROA_CHECK(insert_local_file_event(
            db, FileEvent{folder_id, stored->id, "UPDATED", facts.file_name, facts.path_text, facts.checksum,
                          facts.size, facts.modified_at, now}));
        return IndexOutcome::updated;
    });
}

// Tells a caller beforehand whether index_file_state would ask for the text, without writing
// anything. The tests have to stay in step with that method: a new file, an open deletion or a
// changed verdict needs the text, a checksum refresh does not.
Result<bool> full_text_needed(sqlite::Connection& db, std::string_view folder_id, const FileFacts& facts) {
    TEROA_TRY(const std::optional<StoredState> stored, find_file_row(db, folder_id, facts.path_text));
    if (!stored.has_value()) return true;
    TEROA_TRY(const std::vector<std::string> deletions, open_deletion_events(db, stored->id));
    if (!deletions.empty()) return true;
    return decide_change(stored->checksum, stored->size, stored->modified_at, facts.checksum, facts.size,
                         facts.modified_at) == ChangeDecision::changed;
}

// Open means the same three statuses that staging selects. There can be several, since
// record_vanished_row records another deletion when its count fails, so callers handle a list.
Result<std::vector<std::string>> open_deletion_events(sqlite::Connection& db, std::string_view file_id) {
    TEROA_TRY(
        sqlite::Statement query,
        db.prepare("SELECT id FROM local_file_events WHERE local_file_id = ?1 AND event_type = 'DELETED' "
                   "AND status IN ('PENDING', 'APPROVED', 'FAILED')"));
    TEROA_CHECK(query.bind(1, file_id));
    std::vector<std::string> ids;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return ids;
        TEROA_TRY(std::string id, query.text(0));
        ids.push_back(std::move(id));
    }
}

// Closes deletions overtaken by the file's return, so that staging does not hand them out any
// more. The stored reason distinguishes them from deletions that were really delivered. An empty
// list does nothing, which lets index_file_state call this for an ordinary change as well.
Status settle_reappeared_deletions(sqlite::Connection& db, const std::vector<std::string>& event_ids,
                                   std::int64_t now) {
    for (const std::string& id : event_ids) {
        TEROA_CHECK(mark_file_event_outbox_row(db, id, FileEventOutcome::synced, now));
        TEROA_CHECK(db.execute("UPDATE local_file_events SET status = 'SYNCED', reason = ?2 WHERE id = ?1",
                               id, reappeared_reason));
    }
    return {};
}

// Replaces whatever full-text rows the file has with a single one. If rows 12 and 30 exist, both
// go and the new row is 12; if none exists, as after a recorded deletion, SQLite picks the rowid.
// Deleting and inserting share a transaction, so a failed insert keeps the old row.
Status write_fts_row(sqlite::Connection& db, std::string_view file_id, std::string_view file_name,
                     std::string_view path_text, std::string_view content,
                     std::optional<std::string_view> gram_terms) {
    return sqlite::atomically(db, [&]() -> Status {
        // The new row takes the old one's rowid: the full-text tables write their pending terms
        // out as a segment whenever a row below the last one written is touched, so rows
        // replaced in ascending rowid order share one segment (see the folder scan).
        TEROA_TRY(const std::optional<std::int64_t> rowid, remove_fts_rows(db, file_id));
        return insert_fts_row(db, file_id, file_name, path_text, content, gram_terms, rowid);
    });
}

// Succeeds as well when the file has no full-text row; the freed rowid is of no use here and is
// dropped.
Status delete_fts_row(sqlite::Connection& db, std::string_view file_id) {
    TEROA_CHECK(remove_fts_rows(db, file_id));
    return {};
}

// Gives the rowid that write_fts_row would reuse for this path, so that callers can order their
// replacements by it. An unknown path and a file without full text both give an empty result.
Result<std::optional<std::int64_t>> full_text_rowid(sqlite::Connection& db, std::string_view folder_id,
                                                    std::string_view path_text) {
    TEROA_TRY(const std::optional<StoredState> stored, find_file_row(db, folder_id, path_text));
    if (!stored.has_value()) return std::optional<std::int64_t>{};
    TEROA_TRY(const std::vector<std::int64_t> rowids, fts_rowids_of_file(db, stored->id));
    if (rowids.empty()) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{*std::min_element(rowids.begin(), rowids.end())};
}

// Does not look for an equal event, so avoiding duplicates is up to the callers. The new id later
// becomes part of the outbox key, and created_at decides the event's place in the staging order.
Status insert_local_file_event(sqlite::Connection& db, const FileEvent& event) {
    return db.execute(
        "INSERT INTO local_file_events (id, local_file_id, local_folder_id, event_type, file_name, "
        "local_path, hash, size_bytes, status, reason, modified_at, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'PENDING', NULL, ?9, ?10)",
        new_uuid_v4(), event.file_id, event.folder_id, event.event_type, event.file_name, event.path_text,
        event.hash, event.size, event.modified_at, event.created_at);
}

// Returns how many events were recorded, 0 or 1, so callers can add the results up. A second call
// for a file that is still missing finds the open deletion and changes nothing. If the file's
// creation is also still open and it never synced, the next staging of its folder cancels the two
// instead of sending them.
Result<int> record_vanished_row(sqlite::Connection& db, std::string_view folder_id, const VanishedRow& row,
                                std::int64_t now) {
    std::int64_t open_deletions = 0;
    {
        // A failed count is taken as none open: recording the deletion again is the lesser harm.
        auto query = db.prepare(
            "SELECT COUNT(*) FROM local_file_events WHERE local_file_id = ?1 AND event_type = 'DELETED' "
            "AND status IN ('PENDING', 'APPROVED', 'FAILED')");
        // Every step has to succeed for the count to be used. The enclosing block also ends the
        // query before the writes below begin.
        if (query.ok() && query->bind(1, row.id).ok()) {
            auto found = query->step();
            if (found.ok() && *found) {
                auto count = query->integer(0);
                if (count.ok()) open_deletions = *count;
            }
        }
    }
    if (open_deletions > 0) return 0;
    // The event takes its size, checksum and time from the stored row, the last known state, as
    // there is no file left to read.
    TEROA_CHECK(
        insert_local_file_event(db, FileEvent{folder_id, row.id, "DELETED", row.file_name, row.path_text,
                                              row.checksum, row.size, row.modified_at, now}));
    TEROA_CHECK(delete_fts_row(db, row.id));
    // The row itself stays, because staging reads the resource id from it and a returning file is
    // matched against it.
    TEROA_CHECK(db.execute("UPDATE local_files SET sync_status = 'LOCAL_ONLY', updated_at = ?2 WHERE id = ?1",
                           row.id, now));
    return 1;
}

// For callers that know only the path. A path that was never indexed gives 0, as there is nothing
// to delete.
Result<int> record_vanished_file(sqlite::Connection& db, std::string_view folder_id,
                                 std::string_view file_name, std::string_view path_text, std::int64_t now) {
    TEROA_TRY(const std::optional<StoredState> stored, find_file_row(db, folder_id, path_text));
    if (!stored.has_value()) return 0;
    // The initialisers are positional and must follow the field order of VanishedRow. An unknown
    // stored size is recorded as 0, while an unknown time or checksum stays empty.
    VanishedRow row{
        stored->id,          std::string(file_name), std::string(path_text), stored->size.value_or(0),
        stored->modified_at, stored->checksum};
    return record_vanished_row(db, folder_id, row, now);
}

}  // namespace teroa::files
