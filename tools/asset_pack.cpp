/*
 * Packs a directory of web files into one binary table and writes the assembler text that embeds
 * such a table in a program. read_web_root delivers sorted files with keys like "/js/a.js";
 * pack_asset_table stores equal contents once, compresses them, gives each key its own slot
 * through a perfect hash and lays out the sections. Hash functions and record types come from
 * asset_table_format.h, so whatever reads the table must agree with that header and with the
 * section order here. Sorted input and fixed seeds make equal files give equal tables under the
 * same Brotli encoder.
 */
#include "tools/asset_pack.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <set>

#include "config/asset_table_format.h"
#include "core/base64.h"
#include "core/io_error.h"

namespace teroa {

namespace {

namespace fmt = asset_format;
using Digest = std::array<std::uint8_t, 32>;

Result<Digest> sha256(const std::vector<std::uint8_t>& bytes) {
    Digest digest{};
    unsigned int size = 0;
    // EVP_Digest returns 1 on success. The length is compared as well, because all 32 bytes later
    // serve as the identity of a file's contents.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        return fail("SHA-256 failed");
    }
    return digest;
}

Result<std::vector<std::uint8_t>> brotli_compress(const std::vector<std::uint8_t>& raw, int quality) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()));
    // The bound is 0 when the input is too large for the encoder to give one; an empty file still
    // has a bound above 0 and passes.
    if (out.empty()) return fail("file too large to compress");
    std::size_t size = out.size();
    // Above 4 MiB (2^22 bytes) the default 22-bit window could not reach back over the whole file,
    // so larger inputs get the 24-bit maximum.
    const int window = raw.size() > (std::size_t{1} << 22) ? BROTLI_MAX_WINDOW_BITS : BROTLI_DEFAULT_WINDOW;
    // size goes in as the capacity of the buffer and comes back as the number of bytes written,
    // which the resize below relies on.
    if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, raw.size(), raw.data(), &size,
                               out.data())) {
        return fail("Brotli compression failed");
    }
    out.resize(size);
    return out;
}

bool is_script(std::string_view key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

// Places every key on its own slot: buckets of keys are displaced, largest first, until each
// key of the bucket lands on a free slot. A seed that leaves some bucket unplaceable is replaced.
struct PerfectHash {
    // Displacements fit only the seed they were found with, so both have to be stored in the table
    // together.
    std::uint64_t seed = 0;
    std::vector<fmt::Displacement> displacements;
    std::vector<std::size_t> slot_key;  // slot -> index into the keys
};

// Tries a single seed and gives nullopt as soon as one bucket fits nowhere. Keys must be distinct:
// two equal ones would hash alike, land in one bucket and collide under every displacement.
// pack_asset_table rejects duplicates before it gets here.
std::optional<PerfectHash> try_place(const std::vector<std::string_view>& keys, std::uint64_t seed) {
    const auto n = static_cast<std::uint32_t>(keys.size());
    // Rounds up, so a remainder gets a bucket too: with 4 keys per bucket, 9 keys would give (9 +
    // 3) / 4 = 3 buckets.
    const std::uint32_t bucket_count = (n + fmt::kKeysPerBucket - 1) / fmt::kKeysPerBucket;
    std::vector<fmt::KeyHash> hashes;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        hashes.push_back(fmt::hash_key(seed, keys[i]));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }
    std::vector<std::uint32_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // A large bucket needs several free slots at once, so it goes first while the table is still
    // empty. The stable sort keeps buckets of equal size in index order, which makes the result
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

    PerfectHash placed{seed, std::vector<fmt::Displacement>(bucket_count), {}};
    std::vector<std::optional<std::size_t>> slots(n);
    // Holds the number of the attempt that last claimed a slot, so two keys of one bucket falling
    // on the same slot are noticed without clearing the vector each time. Attempts count from 1,
    // so the initial zeros match none of the first ones.
    std::vector<std::uint32_t> tried(n, 0);
    std::uint32_t attempt = 0;
    for (const std::uint32_t bucket : order) {
        if (buckets[bucket].empty()) continue;
        bool done = false;
        for (std::uint32_t d1 = 0; d1 < n && !done; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !done; ++d2) {
                ++attempt;
                const fmt::Displacement d{d1, d2};
                bool fits = true;
                for (const std::size_t key : buckets[bucket]) {
                    const std::uint32_t slot = fmt::displaced_slot(hashes[key], d, n);
                    if (slots[slot] || tried[slot] == attempt) {
                        fits = false;
                        break;
                    }
                    tried[slot] = attempt;
                }
                if (!fits) continue;
                // Slots are filled only after the whole bucket has fitted, so a rejected
                // displacement leaves nothing to undo.
                for (const std::size_t key : buckets[bucket])
                    slots[fmt::displaced_slot(hashes[key], d, n)] = key;
                placed.displacements[bucket] = d;
                done = true;
            }
        }
        if (!done) return std::nullopt;
    }
    // All n keys now sit on different slots out of n, so no slot is empty and each optional can be
    // read.
    for (const auto& slot : slots)
        placed.slot_key.push_back(*slot);
    return placed;
}

Result<PerfectHash> place_keys(const std::vector<std::string_view>& keys) {
    // Deterministic seeds keep builds reproducible.
    std::uint64_t seed = 0x7465726f61ULL;
    for (int round = 0; round < 64; ++round) {
        if (auto placed = try_place(keys, seed)) return std::move(*placed);
        // The next seed is derived from the last one alone, so a failed round leads to the same
        // successor in each build.
        seed = fmt::mix64(seed + 1);
    }
    return fail("no perfect hash found for the asset keys");
}

// Collects the table as raw object bytes, in the byte order and with the struct padding of the
// machine running the tool. Only trivially copyable types may be passed to put.
class Writer {
public:
    template <class T>
    void put(const T& value) {
        const auto* p = reinterpret_cast<const std::byte*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
    }
    void put_bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::byte*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // resize fills the gap with zero bytes, so the padding between sections is the same in each
    // build.
    void align() { bytes.resize(fmt::align8(bytes.size())); }
    std::vector<std::byte> bytes;
};

}  // namespace

// Entries that are not regular files are skipped, while a file that cannot be opened or read fails
// the whole run, so no incomplete set is returned. For root "web", "web/js/a.js" becomes
// "/js/a.js", with forward slashes on every platform.
Result<std::vector<AssetFile>> read_web_root(const std::filesystem::path& root) {
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) return fail("not a directory: " + root.string());
    std::vector<AssetFile> files;
    std::filesystem::recursive_directory_iterator it(root, error);
    if (error) return fail("cannot read " + root.string() + ": " + io_error_text(error));
    for (const std::filesystem::directory_entry& entry : it) {
        if (!entry.is_regular_file(error)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        if (!in) return fail("cannot open " + entry.path().string());
        AssetFile file;
        // Appended rather than concatenated: GCC 12 warns falsely on "/" + string at -O2.
        file.key = "/";
        file.key += std::filesystem::relative(entry.path(), root).generic_string();
        file.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return fail("cannot read " + entry.path().string());
        files.push_back(std::move(file));
    }
    // Directory iteration has no specified order; without the sort the table could differ between
    // machines.
    std::sort(files.begin(), files.end(),
              [](const AssetFile& a, const AssetFile& b) { return a.key < b.key; });
    return files;
}

Result<PackedAssetTable> pack_asset_table(const std::vector<AssetFile>& files, int brotli_quality) {
    // Views into the strings of files, which stay valid because the list is neither changed nor
    // copied here.
    std::vector<std::string_view> keys;
    std::set<std::string_view> seen;
    for (const AssetFile& file : files) {
        if (!file.key.starts_with("/")) return fail("asset key must begin with /: " + file.key);
        if (!seen.insert(file.key).second) return fail("duplicate asset key: " + file.key);
        keys.push_back(file.key);
    }

    // Distinct contents, in first-seen order.
    std::map<Digest, std::uint32_t> blob_of_digest;
    std::vector<std::uint32_t> blob_of_file;
    std::vector<const AssetFile*> blob_source;
    std::vector<std::string> script_hashes;
    for (const AssetFile& file : files) {
        TEROA_TRY(const Digest digest, sha256(file.contents));
        // Offers the next free blob number, which emplace ignores if the digest is known. Contents
        // A, B, A give blob_of_file 0, 1, 0 and two blob sources.
        const auto [it, inserted] =
            blob_of_digest.emplace(digest, static_cast<std::uint32_t>(blob_source.size()));
        if (inserted) blob_source.push_back(&file);
        blob_of_file.push_back(it->second);
        if (is_script(file.key)) {
            const std::string raw(reinterpret_cast<const char*>(digest.data()), digest.size());
            // The single quotes belong to the text: this is how a Content-Security-Policy names a
            // hash. It covers the uncompressed contents, and two scripts with equal contents add
            // the same text twice.
            script_hashes.push_back("'sha256-" + base64::encode(raw) + "'");
        }
    }

    PackedAssetTable packed;
    std::vector<std::vector<std::uint8_t>> compressed;
    for (const AssetFile* source : blob_source) {
        TEROA_TRY(std::vector<std::uint8_t> blob, brotli_compress(source->contents, brotli_quality));
        packed.compressed_size += blob.size();
        packed.raw_size += source->contents.size();
        compressed.push_back(std::move(blob));
    }
    PerfectHash placed;
    // With no files there is nothing to place; placed stays empty and the table is written with
    // zero entries and buckets.
    if (!keys.empty()) {
        TEROA_TRY(placed, place_keys(keys));
    }

    // String pool: keys in slot order, then the script hashes.
    std::string pool;
    std::vector<fmt::Entry> entries;
    // Entry i belongs to slot i, so a computed slot is directly the index of its entry. file_index
    // also fits blob_of_file, since keys and blobs were gathered in the order of files.
    for (const std::size_t file_index : placed.slot_key) {
        entries.push_back(fmt::Entry{static_cast<std::uint32_t>(pool.size()),
                                     static_cast<std::uint32_t>(files[file_index].key.size()),
                                     blob_of_file[file_index], 0});
        pool += files[file_index].key;
    }
    std::vector<fmt::Text> hash_texts;
    for (const std::string& hash : script_hashes) {
        hash_texts.push_back(
            fmt::Text{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(hash.size())});
        pool += hash;
    }
    std::vector<fmt::Blob> blobs;
    std::uint64_t data_size = 0;
    for (std::size_t i = 0; i < compressed.size(); ++i) {
        // Offsets count from the start of the blob data, not of the table: compressed sizes 10 and
        // 7 give offsets 0 and 10. The raw size is kept beside the compressed one.
        blobs.push_back(fmt::Blob{data_size, compressed[i].size(), blob_source[i]->contents.size()});
        data_size += compressed[i].size();
    }

    fmt::Header header{};
    std::memcpy(header.magic, fmt::kMagic.data(), sizeof header.magic);
    header.version = fmt::kVersion;
    header.entry_count = static_cast<std::uint32_t>(entries.size());
    header.bucket_count = static_cast<std::uint32_t>(placed.displacements.size());
    header.blob_count = static_cast<std::uint32_t>(blobs.size());
    header.script_hash_count = static_cast<std::uint32_t>(hash_texts.size());
    header.seed = placed.seed;

    Writer out;
    // Reserves the space at the front. The pool and blob offsets are not known yet, so the
    // finished header is copied over these bytes at the end.
    out.put(header);
    out.align();
    // For the sections from here to the hash texts the header is given counts but no offsets, so
    // their order and the alignment between them are part of the format and cannot change on one
    // side only.
    for (const fmt::Displacement& d : placed.displacements)
        out.put(d);
    out.align();
    for (const fmt::Entry& e : entries)
        out.put(e);
    out.align();
    for (const fmt::Blob& b : blobs)
        out.put(b);
    out.align();
    for (const fmt::Text& t : hash_texts)
        out.put(t);
    // Taken without aligning first, as the pool is plain characters; the blob offset below is
    // taken after alignment.
    header.string_pool_offset = out.bytes.size();
    header.string_pool_size = pool.size();
    out.put_bytes(pool.data(), pool.size());
    out.align();
    header.blob_data_offset = out.bytes.size();
    header.blob_data_size = data_size;
    for (const std::vector<std::uint8_t>& blob : compressed)
        out.put_bytes(blob.data(), blob.size());
    std::memcpy(out.bytes.data(), &header, sizeof header);

    packed.bytes = std::move(out.bytes);
    packed.key_count = files.size();
    packed.blob_count = blobs.size();
    return packed;
}

// The symbol goes into the text unchanged and must be a valid assembler name. The assembler opens
// the path when it runs, so a relative one depends on how it is called.
std::string asset_table_assembler(std::string_view symbol, const std::filesystem::path& table_file) {
    std::string path = table_file.string();
    std::string quoted;
    for (const char c : path) {
        // Quotes and backslashes are escaped, because the path stands inside a quoted assembler
        // string.
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    const std::string name(symbol);
    // The _end label comes directly after the included bytes, so _end minus _begin is the table's
    // size and the closing zero byte is not counted. The last section marks the object as needing
    // no executable stack.
    return "    .section .rodata." + name + ",\"a\"\n" +
           "    .balign 16\n"
           "    .globl " +
           name + "_begin\n" + "    .type " + name + "_begin, @object\n" + name + "_begin:\n" +
           "    .incbin \"" + quoted + "\"\n" + "    .globl " + name + "_end\n" + name + "_end:\n" +
           "    .byte 0\n"
           "    .section .note.GNU-stack,\"\",@progbits\n";
}

}  // namespace teroa
