#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

// File operations of the backup and restore paths. Failures are the system error text; data that
// a later step relies on is flushed to the disk before that step runs.
namespace teroa::store::files {

Result<std::string> read_all(const std::filesystem::path& path);
// Creates or truncates the file, writes the bytes and flushes them.
Status write_durably(const std::filesystem::path& path, std::string_view bytes);
// Copies the file's bytes over `to` (created or truncated) and flushes the copy.
Status copy_durably(const std::filesystem::path& from, const std::filesystem::path& to);
// Flushes a folder's entries, so that a rename or a removal in it survives a power loss.
void sync_folder(const std::filesystem::path& folder);
// Removes a file; a file that is not there is no error.
Status remove_if_present(const std::filesystem::path& path);

}  // namespace teroa::store::files
