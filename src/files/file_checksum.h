#pragma once

#include <cstddef>
#include <string>

#include "core/result.h"

namespace teroa::files {

// Only the beginning of a file is hashed: the index compares checksums to find changes, and a
// bounded read keeps a scan of large files cheap.
inline constexpr std::size_t checksum_byte_limit = 1'048'576;

// SHA-256 of at most the first `checksum_byte_limit` bytes, as 64 lower-case hex digits. Fails
// with the system's text for the failed open or read. Only regular files are read; anything else
// (a directory, a FIFO, a device) fails without blocking. Touches no shared state.
Result<std::string> file_checksum(const std::string& path);

}  // namespace teroa::files
