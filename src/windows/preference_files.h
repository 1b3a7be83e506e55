#pragma once

#include <cstdint>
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
// Creates the folder when missing, then replaces the file through a temporary file (0600) that is
// synced and renamed into place, one writer at a time in the process; the I/O error text on
// failure. With a generation, a write older than the last one written to the path is skipped, so
// snapshots taken in order reach the disk in order however their writers overlap.
Status write_preference_file(const std::filesystem::path& path, std::string_view text,
                             std::optional<std::uint64_t> generation = std::nullopt);

// What reading a preference file as text gives for bytes that are not UTF-8.
inline constexpr const char* invalid_utf8_text = "stream did not contain valid UTF-8";

// Drops any number of leading byte-order marks.
std::string_view skip_byte_order_marks(std::string_view text);

}  // namespace teroa::windows
