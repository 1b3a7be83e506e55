/*
 * Packs files into the binary table format, loads the bytes back and checks that lookups return
 * the original contents. Damage is tested by editing packed bytes at offsets computed from the
 * header, and it falls into two kinds. A broken layout makes loading fail with a message, while a
 * broken compressed stream is noticed only when its key is looked up, and then counts as an absent
 * file. The last test ties the linked fixture table to the folder it comes from.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "config/asset_serving.h"
#include "config/asset_table.h"
#include "config/asset_table_format.h"
#include "core/base64.h"
#include "fixture_assets.h"
#include "tools/asset_pack.h"

namespace teroa {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

PackedAssetTable pack(const std::vector<AssetFile>& files) {
    auto packed = pack_asset_table(files, 5);
    // A failed pack is recorded here with its message, but the function goes on to value(), so
    // callers should pass only file lists that pack.
    EXPECT_TRUE(packed.ok()) << packed.error();
    return std::move(packed).value();
}

asset_format::Header header_of(const std::vector<std::byte>& bytes) {
    asset_format::Header header;
    // Copied out instead of cast, because a byte buffer holds no Header object and need not be
    // aligned for one. The edits below read and write their records in the same way.
    std::memcpy(&header, bytes.data(), sizeof header);
    return header;
}

// Where the blob records start, by the layout's own arithmetic.
std::size_t blob_records_offset(const asset_format::Header& h) {
    // The header, the bucket displacements, the entries and the blob records follow one another,
    // each starting at an align8 boundary. A change to the order or padding of the format must be
    // repeated here and in RejectsDamagedLayouts, or the edits hit the wrong bytes.
    std::size_t offset = asset_format::align8(sizeof h);
    offset = asset_format::align8(offset + h.bucket_count * sizeof(asset_format::Displacement));
    return asset_format::align8(offset + h.entry_count * sizeof(asset_format::Entry));
}

TEST(AssetTable, EveryKeyOfALargeTableIsFoundAndOthersAreNot) {
    std::vector<AssetFile> files;
    for (int i = 0; i < 1500; ++i) {
        // Multiplying by 7919 keeps the 1500 keys distinct while spreading their digits: i = 0
        // gives "/_chunks/0.js" and i = 1 gives "/_chunks/7919.css".
        const std::string key = "/_chunks/" + std::to_string(i * 7919) + (i % 3 == 0 ? ".js" : ".css");
        files.push_back({key, bytes_of("contents of " + key)});
    }
    const PackedAssetTable packed = pack(files);
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(packed.bytes).value();
    ASSERT_EQ(table.key_count(), files.size());
    for (const AssetFile& file : files) {
        const auto found = table.lookup(file.key);
        ASSERT_TRUE(found) << file.key;
        EXPECT_EQ(*found, file.contents);
    }
    // Near misses of stored keys: one cut short by a letter, one with a letter added, one without
    // its slash. A hash can lead any text to an occupied slot, so the lookup has to compare the
    // whole key before it answers.
    for (const char* absent : {"", "/", "/_chunks/", "/_chunks/7919.cs", "/_chunks/0.jsx", "_chunks/0.js"}) {
        EXPECT_FALSE(table.lookup(absent)) << absent;
    }
}

TEST(AssetTable, DeduplicatesContentsAndCountsSizes) {
    const std::vector<AssetFile> files{
        {"/a.txt", bytes_of("same bytes")},
        {"/b/a.txt", bytes_of("same bytes")},
        {"/c.txt", bytes_of("other bytes")},
        {"/empty", {}},
    };
    const PackedAssetTable packed = pack(files);
    EXPECT_EQ(packed.key_count, 4u);
    EXPECT_EQ(packed.blob_count, 3u);
    // Each distinct content counts once: 10 bytes for "same bytes", 11 for "other bytes" and 0 for
    // the empty file make 21. The empty file still has a blob of its own, hence three blobs.
    EXPECT_EQ(packed.raw_size, 21u);
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(packed.bytes).value();
    EXPECT_EQ(table.raw_size(), 21u);
    EXPECT_EQ(table.compressed_size(), packed.compressed_size);
    // An engaged optional holding no bytes: an empty file is found, which differs from an absent
    // key.
    EXPECT_EQ(table.lookup("/empty"), std::vector<std::uint8_t>{});
}

TEST(AssetTable, FilesFarLargerThanTheirStreamsExpandWhole) {
    std::vector<std::uint8_t> repetitive;
    for (int i = 0; i < 200000; ++i)
        repetitive.push_back(static_cast<std::uint8_t>("teroa "[i % 6]));
    std::vector<std::uint8_t> noisy;
    // A fixed seed makes the bytes the same on every run. The top byte of each step is used
    // because the low bits of such a generator repeat quickly and would compress.
    std::uint32_t x = 12345;
    for (int i = 0; i < 70000; ++i) {
        x = x * 1103515245u + 12345u;
        noisy.push_back(static_cast<std::uint8_t>(x >> 24));
    }
    const PackedAssetTable packed = pack({{"/repetitive.txt", repetitive}, {"/noisy.bin", noisy}});
    // The noise hardly shrinks, so nearly all of the limit of 71000 bytes goes to it, and the
    // 200000 repeating bytes must fit in what little is left.
    EXPECT_LT(packed.compressed_size, noisy.size() + 1000);
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(packed.bytes).value();
    EXPECT_EQ(table.lookup("/repetitive.txt"), repetitive);
    EXPECT_EQ(table.lookup("/noisy.bin"), noisy);
}

TEST(AssetTable, CarriesAHashOfEveryScript) {
    const std::string script = "export const product = 'Teroa';";
    const PackedAssetTable packed = pack({{"/app.js", bytes_of(script)},
                                          {"/page.html", bytes_of("<p>")},
                                          {"/worker.mjs", bytes_of("self.x = 1;")}});
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(packed.bytes).value();
    const std::vector<std::string_view> hashes = table.script_hashes();
    // Two hashes for three files: .js and .mjs count as scripts, the page does not.
    ASSERT_EQ(hashes.size(), 2u);

    unsigned char digest[32];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(script.data(), script.size(), digest, &size, EVP_sha256(), nullptr), 1);
    const std::string expected =
        "'sha256-" + base64::encode(std::string(reinterpret_cast<char*>(digest), size)) + "'";
    EXPECT_EQ(hashes[0], expected);
    // A digest of 32 bytes becomes 44 base64 characters; "'sha256-" adds 8 and the closing quote
    // 1, which makes 53. The quotes belong to the value, as a Content-Security-Policy source needs
    // them.
    EXPECT_EQ(hashes[0].size(), 53u);
}

TEST(AssetTable, ACorruptBlobCountsAsAbsent) {
    const std::vector<AssetFile> files{{"/app/index.html", bytes_of("<p>home, compressed</p>")},
                                       {"/index.html", bytes_of("<p>landing</p>")}};
    std::vector<std::byte> damaged_data = pack(files).bytes;
    const asset_format::Header header = header_of(damaged_data);
    asset_format::Blob first;
    // The first blob record belongs to "/app/index.html", the first file packed; the checks below
    // depend on that.
    std::memcpy(&first, damaged_data.data() + blob_records_offset(header), sizeof first);
    for (std::uint64_t i = 0; i < first.compressed_size; ++i) {
        damaged_data[header.blob_data_offset + first.data_offset + i] = std::byte{0xff};
    }
    // Loading still succeeds, since the sizes and offsets are untouched and only the stream's
    // bytes are wrong.
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(damaged_data).value();
    EXPECT_FALSE(table.lookup("/app/index.html"));
    EXPECT_EQ(table.lookup("/index.html"), bytes_of("<p>landing</p>"));
    // Serving moves on to the next candidate, here the landing page.
    const AssetResponse served = serve_embedded_asset(table, "/app/");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, bytes_of("<p>landing</p>"));

    // A stream that expands to other than its recorded size is damaged too.
    for (const std::int64_t delta : {-1, 1}) {
        // Packing the same files again must give the same layout, because the offset still comes
        // from the first table's header. The page has 23 bytes, so the record claims 22 and then
        // 24: one too few and one too many are both refused.
        std::vector<std::byte> resized = pack(files).bytes;
        asset_format::Blob blob;
        std::memcpy(&blob, resized.data() + blob_records_offset(header), sizeof blob);
        blob.raw_size = static_cast<std::uint64_t>(static_cast<std::int64_t>(blob.raw_size) + delta);
        std::memcpy(resized.data() + blob_records_offset(header), &blob, sizeof blob);
        EXPECT_FALSE(EmbeddedAssetTable::load(resized).value().lookup("/app/index.html")) << delta;
    }
}

TEST(AssetTable, RejectsDamagedLayouts) {
    const std::vector<std::byte> good =
        pack({{"/index.html", bytes_of("<p>")}, {"/a.js", bytes_of("1")}}).bytes;
    ASSERT_TRUE(EmbeddedAssetTable::load(good).ok());

    // The blob data reaches to the very end of the table, so losing a single byte already puts the
    // last blob out of bounds.
    std::vector<std::byte> truncated(good.begin(), good.end() - 1);
    EXPECT_EQ(EmbeddedAssetTable::load(truncated).error(),
              "embedded asset table is damaged: blob data outside the table");
    EXPECT_FALSE(EmbeddedAssetTable::load(std::span(good).first(10)).ok());

    std::vector<std::byte> wrong_magic = good;
    wrong_magic[0] = std::byte{'X'};
    EXPECT_EQ(EmbeddedAssetTable::load(wrong_magic).error(), "embedded asset table is damaged: wrong magic");

    std::vector<std::byte> bad_blob_index = good;
    const asset_format::Header header = header_of(good);
    const std::size_t entries = asset_format::align8(
        asset_format::align8(sizeof header) + header.bucket_count * sizeof(asset_format::Displacement));
    asset_format::Entry entry;
    std::memcpy(&entry, bad_blob_index.data() + entries, sizeof entry);
    // Two files can have at most two blobs, so index 99 is out of range; loading has to notice it
    // before a lookup follows the index.
    entry.blob_index = 99;
    std::memcpy(bad_blob_index.data() + entries, &entry, sizeof entry);
    EXPECT_EQ(EmbeddedAssetTable::load(bad_blob_index).error(),
              "embedded asset table is damaged: entry names a missing blob");

    std::vector<std::byte> huge_count = good;
    asset_format::Header huge = header;
    // So many entries would reach far beyond the buffer. The count has to be checked against the
    // real size, without the product wrapping, before any entry is read.
    huge.entry_count = 0xffffffffu;
    std::memcpy(huge_count.data(), &huge, sizeof huge);
    EXPECT_FALSE(EmbeddedAssetTable::load(huge_count).ok());
}

TEST(AssetTable, AnEmptyTableFindsNothing) {
    // No files at all is valid input: packing and loading both succeed, and only the lookup comes
    // back without a result.
    const PackedAssetTable packed = pack({});
    const EmbeddedAssetTable table = EmbeddedAssetTable::load(packed.bytes).value();
    EXPECT_EQ(table.key_count(), 0u);
    EXPECT_FALSE(table.lookup("/index.html"));
}

TEST(AssetTable, PackingRefusesDuplicateAndRelativeKeys) {
    // Both files are empty, yet the pair is refused: equal contents may share a blob, but a key
    // may appear only once.
    EXPECT_EQ(pack_asset_table({{"/a", {}}, {"/a", {}}}, 5).error(), "duplicate asset key: /a");
    EXPECT_EQ(pack_asset_table({{"a", {}}}, 5).error(), "asset key must begin with /: a");
}

TEST(AssetTable, WebRootBecomesKeysRelativeToIt) {
    const auto files = read_web_root(TEROA_FIXTURE_WEB_ROOT);
    ASSERT_TRUE(files.ok()) << files.error();
    std::set<std::string> keys;
    for (const AssetFile& file : *files)
        keys.insert(file.key);
    // Names are taken from disk as they are: the folder "%73ettings" keeps its percent sign, and
    // the hidden, empty .gitkeep is included.
    for (const char* key : {"/index.html", "/app/settings/index.html", "/app/%73ettings/index.html",
                            "/.gitkeep", "/sounds/ping.mp3"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
    // The linked fixture table holds exactly the files of its root.
    const EmbeddedAssetTable table = fixture_asset_table();
    // Equal counts, together with every file being found below, rule out extra keys in the table.
    EXPECT_EQ(table.key_count(), files->size());
    for (const AssetFile& file : *files)
        EXPECT_EQ(table.lookup(file.key), file.contents) << file.key;

    EXPECT_EQ(read_web_root("/nonexistent/web-root").error(), "not a directory: /nonexistent/web-root");
}

}  // namespace
}  // namespace teroa
