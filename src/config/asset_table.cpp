/*
 * Gives read access to a packed table of Brotli-compressed files held in memory. load checks the
 * header, then the arrays, then the references between them, and hands out a view only when all of
 * it holds; lookup relies on those checks. A lookup hashes the key to a single slot, compares the
 * stored key and expands the blob that the entry names. The table borrows the bytes given to load,
 * so they must outlive it, its copies and the string views it returns.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace teroa {

namespace {

namespace fmt = asset_format;

Failure damaged(const std::string& what) { return fail("embedded asset table is damaged: " + what); }

// Expands a Brotli stream that must come to exactly `raw_size` bytes. The buffer starts at the
// compressed size and grows with the output, so a damaged size claim costs nothing up front.
std::optional<std::vector<std::uint8_t>> expand_blob(const std::uint8_t* data, std::size_t size,
                                                     std::uint64_t raw_size) {
    // Refuses oversized claims before the size is narrowed to size_t or used for a buffer.
    if (raw_size > fmt::kMaxRawSize) return std::nullopt;
    const auto raw = static_cast<std::size_t>(raw_size);
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;

    // For 100 compressed bytes and a raw size of 1000 the buffer goes through 100, 200, 400, 800
    // and 1000 bytes. It never exceeds the raw size.
    std::vector<std::uint8_t> contents(std::min(raw, std::max<std::size_t>(size, 64)));
    std::size_t produced = 0;
    std::size_t available_in = size;
    const std::uint8_t* next_in = data;
    for (;;) {
        std::size_t available_out = contents.size() - produced;
        std::uint8_t* next_out = contents.data() + produced;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder lowers available_out by what it wrote, so the difference is the total output
        // so far, not just this round's.
        produced = contents.size() - available_out;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) break;
        // All input is offered from the first call, so a decoder that asks for more has met a
        // truncated stream; that fails here along with real decoding errors.
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
        if (contents.size() == raw) {
            // Full: the stream may still end here, but must not yield one byte more.
            std::uint8_t spare = 0;
            // One spare byte of room lets the decoder finish its end marker. If it fills that
            // byte, spare_out drops to 0 and the stream is longer than recorded.
            std::size_t spare_out = 1;
            std::uint8_t* spare_next = &spare;
            const BrotliDecoderResult last = BrotliDecoderDecompressStream(
                decoder.get(), &available_in, &next_in, &spare_out, &spare_next, nullptr);
            if (last != BROTLI_DECODER_RESULT_SUCCESS || spare_out != 1) return std::nullopt;
            break;
        }
        // The size is still below raw here, so each round makes the buffer larger and the loop
        // comes to an end.
        contents.resize(std::min(raw, std::max<std::size_t>(contents.size() * 2, 64)));
    }
    // A stream that ends early is refused as well, so callers never see a short file.
    if (produced != raw) return std::nullopt;
    contents.resize(produced);
    return contents;
}

bool range_inside(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Written as a subtraction because offset + size could wrap around. With a total of 100,
    // offset 90 and size 20, the test is 20 <= 10 and fails; the first comparison keeps the
    // subtraction from going below zero.
    return offset <= total && size <= total - offset;
}

// A typed array inside the table; its place was checked against the table's size.
template <class T>
Result<std::span<const T>> array_at(std::span<const std::byte> bytes, std::uint64_t offset,
                                    std::uint64_t count, const char* what) {
    // Bounding the count by division first keeps count * sizeof(T) from overflowing in the range
    // check.
    if (count > bytes.size() / sizeof(T) || !range_inside(offset, count * sizeof(T), bytes.size())) {
        return damaged(std::string(what) + " outside the table");
    }
    const std::byte* start = bytes.data() + offset;
    // The elements are read in place through a T pointer, so the real address must be aligned, not
    // just the offset. The bytes given to load must therefore start at a suitable boundary
    // themselves.
    if (reinterpret_cast<std::uintptr_t>(start) % alignof(T) != 0) {
        return damaged(std::string(what) + " misaligned");
    }
    return std::span<const T>(reinterpret_cast<const T*>(start), static_cast<std::size_t>(count));
}

}  // namespace

Result<EmbeddedAssetTable> EmbeddedAssetTable::load(std::span<const std::byte> bytes) {
    if (bytes.size() < sizeof(fmt::Header)) return damaged("shorter than its header");
    fmt::Header header;
    // Copied out, so the header can be read whatever the alignment of the bytes.
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::string_view(header.magic, sizeof header.magic) != fmt::kMagic) return damaged("wrong magic");
    if (header.version != fmt::kVersion) return damaged("unknown version");
    // lookup takes the hash modulo the number of displacements, which must not be zero once there
    // are entries. An empty table may do without them.
    if (header.entry_count > 0 && header.bucket_count == 0) return damaged("no displacements");

    EmbeddedAssetTable table;
    table.seed_ = header.seed;
    // The header stores only counts for the four arrays. Their places follow from the order
    // displacements, entries, blobs, script hashes, each starting at the next align8 boundary, so
    // this order is part of the format.
    std::uint64_t offset = fmt::align8(sizeof header);
    TEROA_TRY(table.displacements_,
              array_at<fmt::Displacement>(bytes, offset, header.bucket_count, "displacements"));
    offset = fmt::align8(offset + table.displacements_.size_bytes());
    TEROA_TRY(table.entries_, array_at<fmt::Entry>(bytes, offset, header.entry_count, "entries"));
    offset = fmt::align8(offset + table.entries_.size_bytes());
    TEROA_TRY(table.blobs_, array_at<fmt::Blob>(bytes, offset, header.blob_count, "blobs"));
    offset = fmt::align8(offset + table.blobs_.size_bytes());
    TEROA_TRY(table.script_hashes_,
              array_at<fmt::Text>(bytes, offset, header.script_hash_count, "script hashes"));
    // No rounding after the last array: this is just the lowest offset at which the string pool
    // may start.
    offset = offset + table.script_hashes_.size_bytes();

    if (header.string_pool_offset < offset ||
        !range_inside(header.string_pool_offset, header.string_pool_size, bytes.size())) {
        return damaged("string pool outside the table");
    }
    table.string_pool_ = bytes.subspan(header.string_pool_offset, header.string_pool_size);
    // The blob data must not begin before the pool ends. The sum cannot wrap, because the pool was
    // just found to lie inside the table.
    if (header.blob_data_offset < header.string_pool_offset + header.string_pool_size ||
        !range_inside(header.blob_data_offset, header.blob_data_size, bytes.size())) {
        return damaged("blob data outside the table");
    }
    table.blob_data_ = bytes.subspan(header.blob_data_offset, header.blob_data_size);

    // From here on the references between sections are checked, since key_at, pool_text and lookup
    // follow them without looking.
    for (const fmt::Entry& entry : table.entries_) {
        if (!range_inside(entry.key_offset, entry.key_size, table.string_pool_.size())) {
            return damaged("key outside the string pool");
        }
        if (entry.blob_index >= table.blobs_.size()) return damaged("entry names a missing blob");
    }
    for (const fmt::Text& text : table.script_hashes_) {
        if (!range_inside(text.offset, text.size, table.string_pool_.size())) {
            return damaged("script hash outside the string pool");
        }
    }
    // Only the place of the compressed bytes is checked here; whether they expand to raw_size
    // shows when expand_blob runs.
    for (const fmt::Blob& blob : table.blobs_) {
        if (!range_inside(blob.data_offset, blob.compressed_size, table.blob_data_.size())) {
            return damaged("blob outside the blob data");
        }
    }
    return table;
}

std::string_view EmbeddedAssetTable::pool_text(std::uint32_t offset, std::uint32_t size) const {
    return std::string_view(reinterpret_cast<const char*>(string_pool_.data()) + offset, size);
}

// The slot must be below key_count(); it is not checked here.
std::string_view EmbeddedAssetTable::key_at(std::size_t slot) const {
    const fmt::Entry& entry = entries_[slot];
    return pool_text(entry.key_offset, entry.key_size);
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetTable::lookup(std::string_view key) const {
    // Also keeps the modulo by the number of displacements below from dividing by zero.
    if (entries_.empty()) return std::nullopt;
    const fmt::KeyHash hash = fmt::hash_key(seed_, key);
    // One half of the hash picks a displacement, which then steers the key to its slot, so no
    // probing or search is needed.
    const fmt::Displacement displacement = displacements_[hash.g % displacements_.size()];
    const std::uint32_t slot =
        fmt::displaced_slot(hash, displacement, static_cast<std::uint32_t>(entries_.size()));
    // An absent key is also sent to some slot, so only this comparison tells whether the key is
    // really there.
    if (key_at(slot) != key) return std::nullopt;

    const fmt::Blob& blob = blobs_[entries_[slot].blob_index];
    return expand_blob(reinterpret_cast<const std::uint8_t*>(blob_data_.data() + blob.data_offset),
                       static_cast<std::size_t>(blob.compressed_size), blob.raw_size);
}

std::uint64_t EmbeddedAssetTable::compressed_size() const {
    std::uint64_t total = 0;
    for (const fmt::Blob& blob : blobs_)
        total += blob.compressed_size;
    return total;
}

std::uint64_t EmbeddedAssetTable::raw_size() const {
    std::uint64_t total = 0;
    // Adds up the recorded sizes without expanding anything. A blob that several entries share
    // counts once, as the loop runs over blobs and not over keys.
    for (const fmt::Blob& blob : blobs_)
        total += blob.raw_size;
    return total;
}

std::vector<std::string_view> EmbeddedAssetTable::script_hashes() const {
    // The vector is new, but its texts point into the table's bytes.
    std::vector<std::string_view> texts;
    texts.reserve(script_hashes_.size());
    for (const fmt::Text& text : script_hashes_)
        texts.push_back(pool_text(text.offset, text.size));
    return texts;
}

}  // namespace teroa
