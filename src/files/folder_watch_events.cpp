#include "files/folder_watch_events.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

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

// How one reported path changes the index: 1 when it did, 0 when not.
Result<int> handle_path(const FolderWatchContext& context, sqlite::Connection& db,
                        const std::filesystem::path& path, std::int64_t now) {
    if (!inside_folder(context, path)) return 0;
    const std::string name = file_name_text(path);
    const std::string text = path_text(path);
    const EntryState state = entry_state(path);
    if (is_ignored_path(path)) {
        if (state != EntryState::missing || name.empty()) return 0;
        return record_vanished_file(db, context.folder_id, name, text, now);
    }
    if (name.empty()) return 0;
    switch (state) {
        case EntryState::missing:
        // A link is never read: what it points at may lie outside the folder. An indexed file
        // replaced by one is gone as far as the index is concerned.
        case EntryState::link:
            return record_vanished_file(db, context.folder_id, name, text, now);
        case EntryState::other:
            return 0;
        case EntryState::regular_file:
            break;
    }
    Result<FileMetadata> metadata = read_file_metadata(path);
    if (!metadata.ok()) return record_vanished_file(db, context.folder_id, name, text, now);
    if (!metadata->regular_file) return 0;
    TEROA_TRY(std::string checksum, file_checksum(path.string()));
    const FileFacts facts{text, name, metadata->size, metadata->modified_at, std::move(checksum)};
    const TextExtractor& extract = context.extract ? context.extract : in_process_text_extractor();
    TEROA_TRY(
        const IndexOutcome outcome,
        index_file_state(
            db, context.folder_id, facts, [&] { return full_text_content(extract(path.string())); }, now));
    return counts_as_change(outcome) ? 1 : 0;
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
    if (report.kind == Kind::changed && report.paths.empty()) return;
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
    const std::int64_t now = now_unix_millis();
    std::int64_t changed = 0;
    for (const std::filesystem::path& path : report.paths) {
        Result<int> counted = handle_path(context, db, path, now);
        if (!counted.ok()) {
            log_line("managed folder watch event failed: ", counted.error());
            continue;
        }
        changed += *counted;
    }
    emit_change(context, changed, now);
}

}  // namespace teroa::files
