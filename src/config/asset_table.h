#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_table_format.h"
#include "core/result.h"

namespace teroa {

// The embedded pages, scripts, styles and media: a read-only view over a table in the generator's
// layout (usually the one linked into the executable). Keys are absolute URL paths ("/app/index.html");
// contents are Brotli streams, expanded anew on every lookup. Copying the view copies no data.
class EmbeddedAssetTable {
public:
    // Checks the whole layout once, so that lookups need no bounds checks of their own.
    static Result<EmbeddedAssetTable> load(std::span<const std::byte> bytes);

    // The key's contents, decompressed into a new buffer; nothing when the key is absent or its
    // blob does not expand to its recorded size.
    std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

    std::size_t key_count() const { return entries_.size(); }
    std::size_t blob_count() const { return blobs_.size(); }
    // Brotli bytes of the distinct blobs, and what they expand to.
    std::uint64_t compressed_size() const;
    std::uint64_t raw_size() const;
    std::string_view key_at(std::size_t slot) const;
    // "'sha256-...'" source expressions of the table's script files, for the pages' content
    // security policy.
    std::vector<std::string_view> script_hashes() const;

private:
    EmbeddedAssetTable() = default;
    std::string_view pool_text(std::uint32_t offset, std::uint32_t size) const;

    std::uint64_t seed_ = 0;
    std::span<const asset_format::Displacement> displacements_;
    std::span<const asset_format::Entry> entries_;
    std::span<const asset_format::Blob> blobs_;
    std::span<const asset_format::Text> script_hashes_;
    std::span<const std::byte> string_pool_;
    std::span<const std::byte> blob_data_;
};

}  // namespace teroa
