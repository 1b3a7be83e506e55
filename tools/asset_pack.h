#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace teroa {

struct AssetFile {
    std::string key;  // "/" and the path relative to the web root
    std::vector<std::uint8_t> contents;
};

struct PackedAssetTable {
    std::vector<std::byte> bytes;  // in the layout of config/asset_table_format.h
    std::size_t key_count = 0;
    std::size_t blob_count = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t raw_size = 0;
};

// Every regular file under the root, as a key and its contents, in key order.
Result<std::vector<AssetFile>> read_web_root(const std::filesystem::path& root);

// Stores files with identical contents (by SHA-256) once, compresses every blob with Brotli at the
// given quality and places the keys by a hash-and-displace perfect hash. Keys must be unique.
Result<PackedAssetTable> pack_asset_table(const std::vector<AssetFile>& files, int brotli_quality);

// An assembler file that places the table's bytes into read-only data between two global symbols,
// "<symbol>_begin" and "<symbol>_end".
std::string asset_table_assembler(std::string_view symbol, const std::filesystem::path& table_file);

}  // namespace teroa
