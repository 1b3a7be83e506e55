#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

// A small reader for the ZIP containers of office documents, working on bytes in memory.
// Stored and DEFLATE members only; no ZIP64, encryption, spanning or CRC checks.
namespace teroa::text {

struct ZipEntry {
    std::string name;  // from the central directory, lossy UTF-8
    std::string data;  // uncompressed contents
};

// Which members to take: an exact name, or every name with the prefix and the (non-empty) suffix.
struct ZipSelection {
    bool by_prefix = false;
    std::string_view name_or_prefix;
    std::string_view suffix;

    static ZipSelection exact(std::string_view name) { return {false, name, {}}; }
    static ZipSelection prefixed(std::string_view prefix, std::string_view suffix) {
        return {true, prefix, suffix};
    }
    bool selects(std::string_view name) const {
        return by_prefix ? name.starts_with(name_or_prefix) && name.ends_with(suffix)
                         : name == name_or_prefix;
    }
};

// What the selected members of one read may inflate to, alone and together: DEFLATE expands up to
// about a thousandfold, so without it a 1 MiB container could grow to a gibibyte in memory.
inline constexpr std::size_t zip_inflated_size_limit = 64 * 1024 * 1024;

// The selected members in central-directory order. The first structural error ends the read.
Result<std::vector<ZipEntry>> read_zip_entries(std::string_view container, const ZipSelection& selection);

// The data of the last member with that exact name; "docx entry not found: {name}" when none.
Result<std::string> read_zip_entry(std::string_view container, std::string_view name);

// Stable ascending order of names, byte by byte (slide10.xml before slide2.xml).
void sort_zip_entries_by_name(std::vector<ZipEntry>& entries);

}  // namespace teroa::text
