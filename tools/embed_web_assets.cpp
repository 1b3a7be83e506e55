// Build-time generator: packs a static web export into the embedded asset table and writes it with
// an assembler file that links it into the program.
//
//   embed_web_assets WEB_ROOT TABLE_FILE ASSEMBLER_FILE SYMBOL [BROTLI_QUALITY]

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/asset_pack.h"

namespace {

// Replaces any existing file. Binary mode stops newline translation on Windows from altering the
// table's bytes. A failed open leaves the stream in a failed state in which the write does
// nothing, so the single check at the end covers it too.
bool write_file(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s WEB_ROOT TABLE_FILE ASSEMBLER_FILE SYMBOL [BROTLI_QUALITY]\n",
                     argv[0]);
        // Status 2 marks wrong usage; failures after this point return 1.
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Resolved against the current directory now, because the path is passed on to the assembler
    // text, which may be assembled from another directory.
    const std::filesystem::path table_file = std::filesystem::absolute(argv[2]);
    const std::filesystem::path assembler_file = argv[3];
    const std::string symbol = argv[4];
    // argc counts the program name, so 6 means the optional quality was given. 11 is Brotli's
    // highest quality.
    const int quality = argc == 6 ? std::stoi(argv[5]) : 11;

    auto files = teroa::read_web_root(root);
    if (!files.ok()) {
        std::fprintf(stderr, "embed_web_assets: %s\n", files.error().c_str());
        return 1;
    }
    // Keys are paths relative to one root, which meets the packer's need for unique keys.
    auto packed = teroa::pack_asset_table(*files, quality);
    if (!packed.ok()) {
        std::fprintf(stderr, "embed_web_assets: %s\n", packed.error().c_str());
        return 1;
    }
    const std::string assembler = teroa::asset_table_assembler(symbol, table_file);
    // The table goes first; if that fails, the assembler file is left untouched.
    if (!write_file(table_file, packed->bytes.data(), packed->bytes.size()) ||
        !write_file(assembler_file, assembler.data(), assembler.size())) {
        std::fprintf(stderr, "embed_web_assets: cannot write %s\n", table_file.string().c_str());
        return 1;
    }
    // Two identical files among ten give 10 keys but 9 blobs. The casts match %llu on platforms
    // where uint64_t is unsigned long.
    std::printf("%s: %zu keys, %zu distinct blobs, %llu bytes compressed, %llu bytes raw, table %zu bytes\n",
                symbol.c_str(), packed->key_count, packed->blob_count,
                static_cast<unsigned long long>(packed->compressed_size),
                static_cast<unsigned long long>(packed->raw_size), packed->bytes.size());
    return 0;
}
