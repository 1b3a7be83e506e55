#pragma once

#include <filesystem>

#include "core/result.h"

// The program's own folders and files are for the user alone: folders 0700, files 0600, whatever
// the umask. Documents' text, messages and the activity log live in them.
namespace teroa {

inline constexpr unsigned private_dir_mode = 0700;
inline constexpr unsigned private_file_mode = 0600;

// Creates `dir` and its missing parents, each new one 0700, and makes `dir` itself 0700 when it
// existed already. Parents that existed keep their mode. Failures are the system's error text.
Status create_private_dirs(const std::filesystem::path& dir);

// Opens (creating when asked) a file with `flags` and gives it mode 0600, also when it existed
// with another mode. The descriptor, or the system's error text.
Result<int> open_private_file(const std::filesystem::path& path, int flags);

// Gives an existing file mode 0600; a missing file is no error.
Status make_file_private(const std::filesystem::path& path);

// Tightens a folder that earlier runs left readable to others: the folder and every folder under
// it become 0700, every file 0600. Symbolic links are neither followed nor changed. A missing
// folder is no error; the first failure is reported after the rest has been tightened.
Status tighten_private_tree(const std::filesystem::path& dir);

}  // namespace teroa
