#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

// Reading and writing the two small preference files of the configuration directory.
namespace teroa::windows {

// None when the file cannot be examined (missing, or its metadata unreadable); the I/O error
// text when it exists but cannot be read.
Result<std::optional<std::string>> read_preference_file(const std::filesystem::path& path);
// Creates the folder when missing; the I/O error text on failure.
Status write_preference_file(const std::filesystem::path& path, std::string_view text);

// Drops any number of leading byte-order marks.
std::string_view skip_byte_order_marks(std::string_view text);

}  // namespace teroa::windows
