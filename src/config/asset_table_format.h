#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

// The binary layout of the embedded asset table, shared by the build-time generator (tools/) and
// the reader. All numbers are little-endian; every array starts on an 8-byte boundary.
//
//   header
//   displacements  bucket_count x {u32 d1, u32 d2}
//   entries        entry_count  x {u32 key_offset, u32 key_size, u32 blob_index, u32 unused}
//                  (in perfect-hash slot order: the key at slot i is entry i)
//   blobs          blob_count   x {u64 data_offset, u64 compressed_size, u64 raw_size}
//   script hashes  script_hash_count x {u32 offset, u32 size}
//   string pool    keys and script hash texts, offsets relative to its start
//   blob data      Brotli streams, offsets relative to its start
namespace teroa::asset_format {

static_assert(std::endian::native == std::endian::little, "the asset table is stored little-endian");

inline constexpr std::string_view kMagic = "TEROAWEB";
inline constexpr std::uint32_t kVersion = 1;
// Keys per bucket on average; the generator sizes the displacement list from it.
inline constexpr std::uint32_t kKeysPerBucket = 5;
// Our own table never holds a file near this size; a larger claim is damage.
inline constexpr std::uint64_t kMaxRawSize = std::uint64_t{1} << 30;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t entry_count;
    std::uint32_t bucket_count;
    std::uint32_t blob_count;
    std::uint32_t script_hash_count;
    std::uint32_t unused;
    std::uint64_t seed;
    std::uint64_t string_pool_offset;
    std::uint64_t string_pool_size;
    std::uint64_t blob_data_offset;
    std::uint64_t blob_data_size;
};
static_assert(sizeof(Header) == 72);

struct Displacement {
    std::uint32_t d1;
    std::uint32_t d2;
};

struct Entry {
    std::uint32_t key_offset;
    std::uint32_t key_size;
    std::uint32_t blob_index;
    std::uint32_t unused;
};

struct Blob {
    std::uint64_t data_offset;
    std::uint64_t compressed_size;
    std::uint64_t raw_size;
};

struct Text {
    std::uint32_t offset;
    std::uint32_t size;
};

// Seeded hash of a key, split into the bucket selector and the two displacement factors of the
// hash-and-displace scheme.
struct KeyHash {
    std::uint32_t g;
    std::uint32_t f1;
    std::uint32_t f2;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

constexpr KeyHash hash_key(std::uint64_t seed, std::string_view key) {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ mix64(seed);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    const std::uint64_t a = mix64(h ^ key.size());
    const std::uint64_t b = mix64(a ^ 0x9e3779b97f4a7c15ULL);
    return KeyHash{static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
                   static_cast<std::uint32_t>(b)};
}

// Slot of a key whose bucket has the displacement (d1, d2); arithmetic wraps at 32 bits.
constexpr std::uint32_t displaced_slot(const KeyHash& hash, Displacement d, std::uint32_t slot_count) {
    const std::uint32_t mixed = d.d2 + hash.f1 * d.d1 + hash.f2;
    return mixed % slot_count;
}

constexpr std::uint64_t align8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

}  // namespace teroa::asset_format
