#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/record.h"
#include "core/result.h"
#include "platform/dialogs.h"
#include "store/local_db.h"

// The folders the user chose: registering one (typed or picked), listing them, and their sync
// flag.
namespace teroa::files {

inline constexpr std::string_view folder_picker_title = "Select managed folder";
// The picker's title in the pages' language (a primary language subtag: "ko", "ja"); English for
// any other or none.
std::string_view folder_picker_title_in(std::string_view language);

struct SelectManagedFolderInput {
    std::optional<std::string> path;

    static constexpr std::string_view record_name = "SelectManagedFolderInput";
    static constexpr auto fields() {
        return std::tuple{record::field("path", &SelectManagedFolderInput::path)};
    }
};

struct ManagedFolderSelectResult {
    std::string local_folder_id;
    std::string name;
    std::string path;

    static constexpr std::string_view record_name = "ManagedFolderSelectResult";
    static constexpr auto fields() {
        using R = ManagedFolderSelectResult;
        return std::tuple{record::field("localFolderId", &R::local_folder_id),
                          record::field("name", &R::name), record::field("path", &R::path)};
    }
};

struct ManagedFolderRecord {
    std::string created_at;
    std::string local_folder_id;
    std::string name;
    std::string path;
    std::string status;
    bool sync_enabled = false;
    std::string updated_at;

    static constexpr std::string_view record_name = "ManagedFolderRecord";
    static constexpr auto fields() {
        using R = ManagedFolderRecord;
        return std::tuple{record::field("createdAt", &R::created_at),
                          record::field("localFolderId", &R::local_folder_id),
                          record::field("name", &R::name),
                          record::field("path", &R::path),
                          record::field("status", &R::status),
                          record::field("syncEnabled", &R::sync_enabled),
                          record::field("updatedAt", &R::updated_at)};
    }
};

struct ManagedFolderList {
    std::vector<ManagedFolderRecord> folders;
    std::string loaded_at;

    static constexpr std::string_view record_name = "ManagedFolderList";
    static constexpr auto fields() {
        return std::tuple{record::field("folders", &ManagedFolderList::folders),
                          record::field("loadedAt", &ManagedFolderList::loaded_at)};
    }
};

struct ManagedFolderSyncInput {
    bool enabled = false;
    std::string local_folder_id;

    static constexpr std::string_view record_name = "ManagedFolderSyncInput";
    static constexpr auto fields() {
        return std::tuple{record::field("enabled", &ManagedFolderSyncInput::enabled),
                          record::field("localFolderId", &ManagedFolderSyncInput::local_folder_id)};
    }
};

struct ManagedFolderSyncResult {
    std::string local_folder_id;
    std::int64_t pending_event_count = 0;
    bool sync_enabled = false;
    std::string updated_at;

    static constexpr std::string_view record_name = "ManagedFolderSyncResult";
    static constexpr auto fields() {
        using R = ManagedFolderSyncResult;
        return std::tuple{record::field("localFolderId", &R::local_folder_id),
                          record::field("pendingEventCount", &R::pending_event_count),
                          record::field("syncEnabled", &R::sync_enabled),
                          record::field("updatedAt", &R::updated_at)};
    }
};

// The display name: the last normal component (a trailing separator ignored), or the whole path
// text when there is none (the root, a path ending in "..").
std::string managed_folder_name(const std::filesystem::path& path);

// Inserts the folder as "ACTIVE" with sync on, or reactivates the row of the same path text under
// its old id. The path must be an existing directory (links followed). Callers hold the lock.
Result<ManagedFolderSelectResult> register_managed_folder(sqlite::Connection& db,
                                                          const std::filesystem::path& path,
                                                          std::int64_t now);

// The picker's answer as it reaches the waiting command.
struct FolderPickerAnswer {
    bool answered = false;                      // false: the picker ended without handing over an answer
    std::optional<std::filesystem::path> path;  // none: the user cancelled
};

// Shows the folder picker and waits for its one answer; takes no lock.
FolderPickerAnswer run_folder_picker(platform::Dialogs& dialogs, std::string_view title = folder_picker_title);

// A typed path (trimmed; a relative one made absolute against the working directory) or, when
// there is none, the picker's choice; registered under the connection's lock, held only for that.
Result<ManagedFolderSelectResult> select_managed_folder(platform::Dialogs& dialogs,
                                                        store::LocalDbState& state,
                                                        const std::optional<SelectManagedFolderInput>& input,
                                                        std::string_view picker_title = folder_picker_title);

Result<ManagedFolderList> list_managed_folders(store::LocalDbState& state);

Result<ManagedFolderSyncResult> set_folder_sync(store::LocalDbState& state,
                                                const ManagedFolderSyncInput& input);

}  // namespace teroa::files
