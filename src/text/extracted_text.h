#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

// The result contract shared by every document extractor and its callers.
namespace teroa::text {

// A success carries the text. A failure whose text is one of the status words below is a status
// (an ordinary answer for the callers); any other failure text is an error message.
// Format extractors never succeed with an empty text: they fail with "EMPTY" instead.
using ExtractedText = Result<std::string>;

// Reported by the callers when a text was obtained; never produced by an extractor.
inline constexpr std::string_view status_ready = "READY";
inline constexpr std::string_view status_empty = "EMPTY";
inline constexpr std::string_view status_missing = "MISSING";
inline constexpr std::string_view status_too_large = "TOO_LARGE";
inline constexpr std::string_view status_unsupported = "UNSUPPORTED";

// Files above this many bytes are not read at all.
inline constexpr std::uint64_t source_file_size_limit = 1'048'576;

// Whether `text` is one of the four failure status words, compared byte for byte.
bool is_status_word(std::string_view text);
// Whether the result is a failure that carries a status word (not an error message).
bool is_status(const ExtractedText& result);

// The file's bytes. Fails with "MISSING" when the path (links followed) cannot be examined or is
// not a regular file, with "TOO_LARGE" above the size limit (nothing is read then), and with the
// operating system's description of the error when the read itself fails.
Result<std::string> read_source_file(const std::filesystem::path& path);

}  // namespace teroa::text
