/*
 * Keeps the rows of managed folders: adds or revives one, lists them and switches their sync flag.
 * A folder's path comes either from typed text or from a dialog whose callback hands its answer to
 * the blocked command through a small shared channel. Both routes end in the same upsert keyed by
 * path text, so choosing a known folder again revives its row, even a 'REMOVED' one, which listing
 * and sync switching otherwise pass over. Database work runs under the connection's lock, while
 * the dialog is waited for without it.
 */
#include "files/managed_folder_registry.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/ids.h"
#include "core/time.h"
#include "core/unicode.h"
#include "files/index_common.h"
#include "files/index_progress.h"

namespace teroa::files {

std::string managed_folder_name(const std::filesystem::path& path) {
    // Walk the components ourselves: inner "." elements and repeated separators name nothing.
    const std::string& whole = path.native();
    std::string_view last;
    std::size_t pos = 0;
    // For "/srv/docs/./" the components are "", "srv", "docs", "." and "", so "docs" stays in
    // `last`. A trailing separator leaves `pos` equal to the size, which gives one empty
    // component; the next step goes past the size and ends the loop.
    while (pos <= whole.size()) {
        std::size_t end = whole.find('/', pos);
        if (end == std::string::npos) end = whole.size();
        const std::string_view component = std::string_view(whole).substr(pos, end - pos);
        if (!component.empty() && component != ".") last = component;
        pos = end + 1;
    }
    // A final ".." names no directory by itself, so "/srv/docs/.." yields the whole text rather
    // than "docs".
    if (last.empty() || last == "..") return unicode::decode_utf8_lossy(whole);
    return unicode::decode_utf8_lossy(last);
}

Result<ManagedFolderSelectResult> register_managed_folder(sqlite::Connection& db,
                                                          const std::filesystem::path& path,
                                                          std::int64_t now) {
    const std::string text = path_text(path);
    std::error_code ec;
    // With the error code overload, a path that cannot be examined counts as not a directory
    // instead of throwing.
    if (!std::filesystem::is_directory(path, ec)) return fail("not a directory: " + text);
    const std::string name = managed_folder_name(path);
    // ON CONFLICT needs a unique index on `path`. On a conflict the new UUID is discarded and the
    // stored id, name and created_at stay.
    TEROA_CHECK(db.execute(
        "INSERT INTO managed_folders (id, name, path, status, sync_enabled, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, 'ACTIVE', 1, ?4, ?4) "
        "ON CONFLICT(path) DO UPDATE SET status = 'ACTIVE', sync_enabled = 1, updated_at = ?4",
        new_uuid_v4(), name, text, now));
    // The id is read back because the upsert may have kept an older row's id instead of the one
    // just generated.
    TEROA_TRY(sqlite::Statement query, db.prepare("SELECT id FROM managed_folders WHERE path = ?1"));
    TEROA_CHECK(query.bind(1, text));
    TEROA_TRY(const bool found, query.step());
    if (!found) return fail(db.error_text());
    TEROA_TRY(std::string id, query.text(0));
    return ManagedFolderSelectResult{std::move(id), name, text};
}

namespace {

// The one-slot channel between the picker and the waiting command.
struct PickerChannel {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    FolderPickerAnswer answer;

    // The first answer wins and later calls do nothing, which lets the sender's destructor call
    // this unconditionally. `done` and `answer` change together under the mutex, so a waiter that
    // sees `done` also sees the full answer.
    void finish(FolderPickerAnswer value) {
        {
            std::lock_guard<std::mutex> held(mutex);
            if (done) return;
            done = true;
            answer = std::move(value);
        }
        changed.notify_all();
    }
};

// The picker's end of the channel: if the picker drops it without answering, the channel closes.
class PickerSender {
public:
    explicit PickerSender(std::shared_ptr<PickerChannel> channel) : channel_(std::move(channel)) {}
    ~PickerSender() { channel_->finish(FolderPickerAnswer{}); }
    // A copy would close the channel when destroyed, even with the original still waiting to send.
    PickerSender(const PickerSender&) = delete;
    PickerSender& operator=(const PickerSender&) = delete;
    void send(std::optional<std::filesystem::path> path) {
        channel_->finish(FolderPickerAnswer{true, std::move(path)});
    }

private:
    std::shared_ptr<PickerChannel> channel_;
};

}  // namespace

// The comparison is exact: "ko-KR" or "KO" gets the English title.
std::string_view folder_picker_title_in(std::string_view language) {
    if (language == "ko") return "관리 폴더 선택";
    if (language == "ja") return "管理フォルダを選択";
    return folder_picker_title;
}

FolderPickerAnswer run_folder_picker(platform::Dialogs& dialogs, std::string_view title) {
    // Shared because `finish` notifies after releasing the mutex: the waiter may already have
    // returned by then, and the sender's reference keeps the condition variable alive.
    auto channel = std::make_shared<PickerChannel>();
    {
        // The inner scope drops this function's own reference, leaving the sender to the callback
        // alone. Otherwise a callback discarded without a call would never run the destructor, and
        // the wait below would not end.
        auto sender = std::make_shared<PickerSender>(channel);
        dialogs.pick_folder(
            std::string(title),
            [sender](std::optional<std::filesystem::path> path) { sender->send(std::move(path)); });
    }
    std::unique_lock<std::mutex> held(channel->mutex);
    // The predicate covers an answer that arrived before the wait began, as well as spurious
    // wakeups. This thread blocks here, so a callback that comes later must run on another thread.
    channel->changed.wait(held, [&] { return channel->done; });
    return std::move(channel->answer);
}

Result<ManagedFolderSelectResult> select_managed_folder(
    platform::Dialogs& dialogs, store::LocalDbState& state,
    const std::optional<SelectManagedFolderInput>& input, std::string_view picker_title) {
    std::filesystem::path path;
    const std::string_view typed =
        input.has_value() && input->path.has_value() ? unicode::trim(*input->path) : std::string_view();
    // Text that is only whitespace trims to nothing and opens the picker, as a missing path does.
    if (!typed.empty()) {
        // Registered as an absolute path, as the picker gives it: a relative one would name
        // another directory whenever the working directory changes.
        path = std::filesystem::path(std::string(typed));
        if (path.is_relative()) {
            std::error_code ec;
            // With working directory "/home/u", "docs" becomes "/home/u/docs". Whether it exists
            // is checked only at registration.
            std::filesystem::path absolute = std::filesystem::absolute(path, ec);
            if (ec) return fail("not a directory: " + path_text(path));
            path = std::move(absolute);
        }
    } else {
        FolderPickerAnswer answer = run_folder_picker(dialogs, picker_title);
        // A picker that went away and a user who cancelled are both failures, told apart by their
        // messages; neither touches the database.
        if (!answer.answered) return fail("folder selection channel closed");
        if (!answer.path.has_value()) return fail("folder selection cancelled");
        path = std::move(*answer.path);
    }
    // Taken only after the picker has answered, since a dialog can stay open indefinitely and
    // would hold up everything else that needs the connection.
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    return register_managed_folder(*lock, path, now_unix_millis());
}

Result<ManagedFolderList> list_managed_folders(store::LocalDbState& state) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    const std::int64_t now = now_unix_millis();
    // Registering a folder again or setting its sync flag renews updated_at, so either moves it to
    // the front of the list.
    TEROA_TRY(sqlite::Statement query,
              lock->prepare(
                  "SELECT id, name, path, status, sync_enabled, created_at, updated_at FROM managed_folders "
                  "WHERE status <> 'REMOVED' ORDER BY updated_at DESC"));
    ManagedFolderList list;
    for (;;) {
        TEROA_TRY(const bool found, query.step());
        if (!found) break;
        ManagedFolderRecord folder;
        TEROA_TRY(folder.local_folder_id, query.text(0));
        TEROA_TRY(folder.name, query.text(1));
        TEROA_TRY(folder.path, query.text(2));
        TEROA_TRY(folder.status, query.text(3));
        TEROA_TRY(const std::int64_t sync, query.integer(4));
        folder.sync_enabled = sync != 0;
        TEROA_TRY(const std::int64_t created, query.integer(5));
        TEROA_TRY(const std::int64_t updated, query.integer(6));
        folder.created_at = unix_millis_to_rfc3339(created);
        folder.updated_at = unix_millis_to_rfc3339(updated);
        list.folders.push_back(std::move(folder));
    }
    // The time taken before the query, so a `loaded_at` is never later than the read it describes.
    list.loaded_at = unix_millis_to_rfc3339(now);
    return list;
}

Result<ManagedFolderSyncResult> set_folder_sync(store::LocalDbState& state,
                                                const ManagedFolderSyncInput& input) {
    TEROA_TRY(store::LocalDbState::Lock lock, state.lock());
    const std::int64_t now = now_unix_millis();
    TEROA_CHECK(lock->execute(
        "UPDATE managed_folders SET sync_enabled = ?2, updated_at = ?3 WHERE id = ?1 AND status <> 'REMOVED'",
        input.local_folder_id, static_cast<std::int64_t>(input.enabled ? 1 : 0), now));
    // SQLite counts matched rows, even those whose values stay the same, so setting the flag to
    // its current value still succeeds. Zero means the id is unknown or its folder is removed.
    if (lock->changes() == 0) return fail(managed_folder_not_found(input.local_folder_id));
    // Counted under the same lock as the update, and for either value of the flag.
    TEROA_TRY(const std::int64_t pending, count_pending_folder_events(*lock, input.local_folder_id));
    return ManagedFolderSyncResult{input.local_folder_id, pending, input.enabled,
                                   unix_millis_to_rfc3339(now)};
}

}  // namespace teroa::files
