// Asset lookup is one hash, one displacement and one key comparison whatever the table's size:
// the per-lookup time at 30,000 keys should stay near the time at 300.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "config/asset_serving.h"
#include "tools/asset_pack.h"

namespace {

// Both lookup benchmarks draw on a table built once per key count and kept for the whole run, so
// packing and loading stay outside the timed loops. The packed bytes are stored beside the table
// loaded from them, and so live as long as it does.
struct BenchTable {
    std::vector<std::byte> bytes;
    teroa::EmbeddedAssetTable table;
};

// Later calls with the same count reuse the entry. References stay valid when another size is
// added, because std::map does not move its nodes.
const BenchTable& table_with(int keys) {
    static std::map<int, BenchTable> tables;
    auto it = tables.find(keys);
    if (it == tables.end()) {
        std::vector<teroa::AssetFile> files;
        for (int i = 0; i < keys; ++i) {
            // Each file holds one byte, its index modulo 256: file 299 holds 43.
            files.push_back({"/_chunks/" + std::to_string(i) + ".js", {static_cast<std::uint8_t>(i)}});
        }
        std::vector<std::byte> bytes = teroa::pack_asset_table(files, 1).value().bytes;
        auto table = teroa::EmbeddedAssetTable::load(bytes).value();
        // Moving the vector hands over its buffer, so the bytes keep the address they had during
        // load.
        it = tables.emplace(keys, BenchTable{std::move(bytes), table}).first;
    }
    return it->second;
}

void BM_LookupHit(benchmark::State& state) {
    const BenchTable& bench = table_with(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        // Keys cycle through the table: with 300 keys, iteration 300 asks for key 0 again.
        // Building the string is part of the measured time.
        const std::string key = "/_chunks/" + std::to_string(i++ % state.range(0)) + ".js";
        benchmark::DoNotOptimize(bench.table.lookup(key));
    }
}
BENCHMARK(BM_LookupHit)->Arg(300)->Arg(30000);

// Every packed key begins with "/_chunks/", so this path is never present.
void BM_LookupMiss(benchmark::State& state) {
    const BenchTable& bench = table_with(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.table.lookup("/app/settings/index.html"));
}
BENCHMARK(BM_LookupMiss)->Arg(300)->Arg(30000);

void BM_ServeUnknownRoute(benchmark::State& state) {
    std::vector<teroa::AssetFile> files{{"/index.html", std::vector<std::uint8_t>(20000, 'x')}};
    // Packed on the first call only, although files is rebuilt each time. Its sole key is
    // "/index.html", so the requested route has no entry.
    static const std::vector<std::byte> bytes = teroa::pack_asset_table(files, 5).value().bytes;
    static const auto table = teroa::EmbeddedAssetTable::load(bytes).value();
    for (auto _ : state)
        benchmark::DoNotOptimize(teroa::serve_embedded_asset(table, "/app/project-rooms/abc/work"));
}
BENCHMARK(BM_ServeUnknownRoute);

}  // namespace

BENCHMARK_MAIN();
