// Two halves, chosen by the first byte: arbitrary bytes read as an asset table (the reader must
// reject or bound every damaged layout), and arbitrary request targets served from a real table.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/asset_serving.h"
#include "config/asset_table.h"
#include "tools/asset_pack.h"

namespace {

const teroa::EmbeddedAssetTable& served_table() {
    static const std::vector<std::byte> bytes = [] {
        std::vector<teroa::AssetFile> files{
            {"/index.html", {'<', 'p', '>'}},         {"/app/index.html", {'<', 'a', '>'}},
            {"/app/settings.rsc", {'1', ':'}},        {"/static/a.js", {'x'}},
            {"/sounds/a.mp3", {'I', 'D', '3', 3, 0}}, {"/.gitkeep", {}},
        };
        return teroa::pack_asset_table(files, 1).value().bytes;
    }();
    static const teroa::EmbeddedAssetTable table = teroa::EmbeddedAssetTable::load(bytes).value();
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        (void)teroa::serve_embedded_asset(served_table(), rest);
        return 0;
    }
    // The reader needs aligned bytes, as the linked table is.
    std::vector<std::byte> bytes(size - 1);
    for (std::size_t i = 0; i + 1 < size; ++i)
        bytes[i] = static_cast<std::byte>(data[i + 1]);
    auto table = teroa::EmbeddedAssetTable::load(bytes);
    if (!table.ok()) return 0;
    for (std::size_t slot = 0; slot < table->key_count(); ++slot)
        (void)table->lookup(table->key_at(slot));
    (void)table->script_hashes();
    (void)serve_embedded_asset(*table, "/app/");
    return 0;
}
