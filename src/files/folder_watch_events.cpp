#include "files/folder_watch_events.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/time.h"
#include "files/file_checksum.h"
#include "files/file_index.h"
#include "files/folder_scan.h"
#include "files/folder_walk.h"
#include "files/index_common.h"
#include "store/local_db.h"

namespace teroa::files {
namespace {

void log_line(std::string_view prefix, std::string_view text) {
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(prefix.size()), prefix.data(),
                 static_cast<int>(text.size()), text.data());
}

bool is_below(const std::string& path, const std::string& folder) {
    const std::size_t length = !folder.empty() && folder.back() == '/' ? folder.size() - 1 : folder.size();
    return path.size() > length + 1 && path.compare(0, length, folder, 0, length) == 0 && path[length] == '/';
}

// Only entries inside the folder are indexed, reached without a link: the path names a place below
// the folder, and its directory resolves to a place below the folder's own resolved path (a
// directory swapped for a link after it was reported would lead outside).
bool inside_folder(const FolderWatchContext& context, const std::filesystem::path& path) {
    if (!is_below(path.native(), context.folder.native())) return false;
    char* resolved = ::realpath(path.parent_path().c_str(), nullptr);
    if (resolved == nullptr) return true;  // gone: only the vanished-file rule can apply
    const std::string parent(resolved);
    std::free(resolved);
    return parent == context.resolved_folder.native() || is_below(parent, context.resolved_folder.native());
}

enum class EntryState { missing, regular_file, link, other };

EntryState entry_state(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return EntryState::missing;
    if (S_ISLNK(info.st_mode)) return EntryState::link;
    if (S_ISREG(info.st_mode)) return EntryState::regular_file;
    return EntryState::other;
}

// What one reported path asks of the index, found before anything is written: the file is read
// (checksum, and text when its row will need it) outside the transaction that writes the report.
struct PathWork {
    enum class Action { nothing, vanished, index };
    Action action = Action::nothing;
    std::filesystem::path path;
    FileFacts facts;
    std::optional<std::string> content;
    // Its text turned out to be needed once the transaction had begun: read after it, written in
    // the next one.
    bool deferred = false;
};

bool needs_text(sqlite::Connection& db, const std::string& folder_id, const FileFacts& facts) {
    const Result<bool> needed = full_text_needed(db, folder_id, facts);
    return needed.ok() && *needed;  // a failed look: the text is read when it is written
}

Result<PathWork> prepare_path(const FolderWatchContext& context, sqlite::Connection& db,
                              const std::filesystem::path& path) {
    PathWork work;
    work.path = path;
    if (!inside_folder(context, path)) return work;
    work.facts.file_name = file_name_text(path);
    work.facts.path_text = path_text(path);
    const bool named = !work.facts.file_name.empty();
    const EntryState state = entry_state(path);
    if (is_ignored_path(path)) {
        if (state == EntryState::missing && named) work.action = PathWork::Action::vanished;
        return work;
    }
    if (!named) return work;
    switch (state) {
        case EntryState::missing:
        // A link is never read: what it points at may lie outside the folder. An indexed file
        // replaced by one is gone as far as the index is concerned.
        case EntryState::link:
            work.action = PathWork::Action::vanished;
            return work;
        case EntryState::other:
            return work;
        case EntryState::regular_file:
            break;
    }
    Result<FileMetadata> metadata = read_file_metadata(path);
    if (!metadata.ok()) {
        work.action = PathWork::Action::vanished;
        return work;
    }
    if (!metadata->regular_file) return work;
    TEROA_TRY(work.facts.checksum, file_checksum(path.string()));
    work.facts.size = metadata->size;
    work.facts.modified_at = metadata->modified_at;
    work.action = PathWork::Action::index;
    const TextExtractor& extract = context.extract ? context.extract : in_process_text_extractor();
    if (needs_text(db, context.folder_id, work.facts))
        work.content = full_text_content(extract(path.string()));
    return work;
}

// The indexed files below a directory that left the folder, each as gone unless something stands
// at its path again. The watch never saw them go one by one.
Result<std::vector<PathWork>> departed_files(const FolderWatchContext& context, sqlite::Connection& db,
                                             const std::filesystem::path& directory) {
    std::vector<PathWork> gone;
    if (!is_below(directory.native(), context.folder.native())) return gone;
    const std::string prefix = path_text(directory) + "/";
    // Every text that starts with "dir/" sorts between it and "dir0" ('0' follows '/').
    std::string after = prefix;
    after.back() = '0';
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT file_name, local_path FROM local_files WHERE local_folder_id = ?1 "
                         "AND local_path >= ?2 AND local_path < ?3"));
    TEROA_CHECK(query.bind_all(context.folder_id, prefix, after));
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) return gone;
        PathWork work;
        TEROA_TRY(work.facts.file_name, query.text(0));
        TEROA_TRY(work.facts.path_text, query.text(1));
        work.path = work.facts.path_text;
        if (entry_state(work.path) != EntryState::missing) continue;
        work.action = PathWork::Action::vanished;
        gone.push_back(std::move(work));
    }
}

// How one prepared path changes the index: 1 when it did, 0 when not (also when it was deferred).
Result<int> write_path(const FolderWatchContext& context, sqlite::Connection& db, PathWork& work,
                       std::int64_t now, bool may_defer) {
    work.deferred = false;
    switch (work.action) {
        case PathWork::Action::nothing:
            return 0;
        case PathWork::Action::vanished:
            return record_vanished_file(db, context.folder_id, work.facts.file_name, work.facts.path_text,
                                        now);
        case PathWork::Action::index:
            break;
    }
    if (!work.content.has_value() && may_defer) {
        // The row changed since it was looked at and the text is needed after all. Extracting it
        // here would keep every other writer of the database waiting for the parser.
        TEROA_TRY(const bool needed, full_text_needed(db, context.folder_id, work.facts));
        if (needed) {
            work.deferred = true;
            return 0;
        }
    }
    // In the report's last transaction a text still missing is read here after all.
    const FullTextSource content = [&]() -> FullText {
        const TextExtractor& extract = context.extract ? context.extract : in_process_text_extractor();
        if (!work.content.has_value()) work.content = full_text_content(extract(work.path.string()));
        return FullText{*work.content, std::nullopt};
    };
    TEROA_TRY(const IndexOutcome outcome, index_file_state(db, context.folder_id, work.facts, content, now));
    return counts_as_change(outcome) ? 1 : 0;
}

// The items' writes in one transaction, so that the full-text table takes them as one segment;
// when a path fails there, each path is written again on its own, and only the failed ones are
// left out.
std::int64_t write_items(const FolderWatchContext& context, sqlite::Connection& db,
                         const std::vector<PathWork*>& items, std::int64_t now, bool may_defer) {
    std::int64_t changed = 0;
    const Status together = sqlite::in_transaction(db, [&]() -> Status {
        for (PathWork* item : items) {
            TEROA_TRY(const int counted, write_path(context, db, *item, now, may_defer));
            changed += counted;
        }
        return {};
    });
    if (together.ok()) return changed;
    changed = 0;
    for (PathWork* item : items) {
        Result<int> counted =
            sqlite::atomically(db, [&] { return write_path(context, db, *item, now, may_defer); });
        if (!counted.ok()) {
            log_line("managed folder watch event failed: ", counted.error());
            continue;
        }
        changed += *counted;
    }
    return changed;
}

// How many transactions a report may take when the texts of its files keep turning out to be
// needed only once one has begun; the last one reads them inside.
constexpr int most_write_rounds = 3;

// The report's writes; the texts found needed inside a transaction are read between two.
std::int64_t write_report(const FolderWatchContext& context, sqlite::Connection& db,
                          std::vector<PathWork>& work, std::int64_t now) {
    std::vector<PathWork*> pending;
    pending.reserve(work.size());
    for (PathWork& item : work)
        pending.push_back(&item);
    const TextExtractor& extract = context.extract ? context.extract : in_process_text_extractor();
    std::int64_t changed = 0;
    for (int round = 1; !pending.empty(); ++round) {
        changed += write_items(context, db, pending, now, round < most_write_rounds);
        std::vector<PathWork*> deferred;
        for (PathWork* item : pending) {
            if (!item->deferred) continue;
            item->content = full_text_content(extract(item->path.string()));
            deferred.push_back(item);
        }
        pending = std::move(deferred);
    }
    return changed;
}

void emit_change(const FolderWatchContext& context, std::int64_t changed, std::int64_t now) {
    if (changed <= 0 || context.app == nullptr) return;
    const Status sent = context.app->emit(folder_watch_event_name,
                                          folder_watch_event_payload(changed, context.folder_id, now),
                                          platform::EventTarget::all());
    if (!sent.ok()) log_line("managed folder watch emit failed: ", sent.error());
}

// Changes were lost: the folder is scanned as a whole, as the scan command does, on this thread's
// own connection.
void rescan_folder(const FolderWatchContext& context, sqlite::Connection connection) {
    store::LocalDbState own(std::move(connection), context.db_path, platform::DataProtection({}));
    Result<ManagedFolderScanResult> scanned = scan_managed_folder(
        own, ManagedFolderCommandInput{context.folder_id}, FolderScanOptions{context.extract, 0});
    if (!scanned.ok()) {
        log_line("managed folder watch event failed: ", scanned.error());
        return;
    }
    emit_change(context, scanned->changed_count, now_unix_millis());
}

}  // namespace

json::Value folder_watch_event_payload(std::int64_t changed_count, std::string_view folder_id,
                                       std::int64_t observed_at) {
    json::Object payload;
    payload.emplace("changedCount", changed_count);
    payload.emplace("localFolderId", std::string(folder_id));
    payload.emplace("observedAt", unix_millis_to_rfc3339(observed_at));
    return payload;
}

void handle_folder_watch_event(const FolderWatchContext& context,
                               const platform::os::FolderWatchReport& report) {
    using Kind = platform::os::FolderWatchReportKind;
    if (report.kind == Kind::error) {
        log_line("managed folder watch error: ", report.error);
        return;
    }
    if (report.kind == Kind::changed && report.paths.empty() && report.departed.empty()) return;
    Result<sqlite::Connection> opened = store::open_local_db_connection(context.db_path);
    if (!opened.ok()) {
        log_line("managed folder watch db open failed: ", opened.error());
        return;
    }
    if (report.kind == Kind::overflow) {
        rescan_folder(context, std::move(opened).value());
        return;
    }
    sqlite::Connection& db = *opened;
    // Commits do not wait for the disk, as during a scan: in WAL mode a crash can lose the last
    // commits but never the database's consistency, and the next scan redoes what was lost.
    (void)db.execute_batch("PRAGMA synchronous = NORMAL");
    const std::int64_t now = now_unix_millis();
    std::vector<PathWork> work;
    work.reserve(report.paths.size());
    for (const std::filesystem::path& path : report.paths) {
        Result<PathWork> prepared = prepare_path(context, db, path);
        if (!prepared.ok()) {
            log_line("managed folder watch event failed: ", prepared.error());
            continue;
        }
        work.push_back(std::move(prepared).value());
    }
    for (const std::filesystem::path& directory : report.departed) {
        Result<std::vector<PathWork>> gone = departed_files(context, db, directory);
        if (!gone.ok()) {
            log_line("managed folder watch event failed: ", gone.error());
            continue;
        }
        for (PathWork& item : *gone)
            work.push_back(std::move(item));
    }
    const std::int64_t changed = write_report(context, db, work, now);
    emit_change(context, changed, now);
}

}  // namespace teroa::files
