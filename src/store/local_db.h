#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "store/sqlite.h"

// The database file of the local store and how every connection to it is opened.
namespace teroa::store {

inline constexpr std::string_view local_db_file_name = "teroa-local.sqlite3";

// Creates the per-user data folder (with missing parents) and returns the database file's path in
// it. `app_data_dir` is the framework's answer for the data folder, or its failure.
Result<std::filesystem::path> resolve_local_db_path(const Result<std::filesystem::path>& app_data_dir);

// A connection with the program's settings (open flags, extended codes, busy timeout) and nothing
// more: used for files that are not the live database, such as a backup under test.
Result<sqlite::Connection> open_connection(const std::filesystem::path& path);

// A connection to the database file itself: the settings, then WAL journal mode and foreign keys,
// whose results are ignored.
Result<sqlite::Connection> open_local_db_connection(const std::filesystem::path& path);

}  // namespace teroa::store
