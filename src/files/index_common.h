#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "core/record.h"
#include "core/result.h"
#include "store/sqlite.h"

// What the folder and file commands share: the input that names one managed folder, the texts
// of the index's lookups, and how a file-system path becomes the text the index stores.
namespace teroa::files {

struct ManagedFolderCommandInput {
    std::string local_folder_id;

    static constexpr std::string_view record_name = "ManagedFolderCommandInput";
    static constexpr auto fields() {
        return std::tuple{record::field("localFolderId", &ManagedFolderCommandInput::local_folder_id)};
    }
};

std::string managed_folder_not_found(std::string_view folder_id);
std::string local_file_not_found(std::string_view file_id);

struct IndexedFileName {
    std::string name;
    std::string path;
};
// The file name and path of an indexed file; `local_file_not_found` when no row has the id.
Result<IndexedFileName> find_indexed_file_name(sqlite::Connection& db, std::string_view file_id);

// A path as the index stores it: its bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);
// The last component of a path as text; empty when the path has none (it ends in a separator).
std::string file_name_text(const std::filesystem::path& path);

}  // namespace teroa::files
