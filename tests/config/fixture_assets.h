/*
 * Exposes the linked-in test asset pack as a read-only byte span, from the begin symbol up to but
 * not including the end symbol, and loads an asset table from it on each call.
 */
#pragma once

#include <cstddef>
#include <span>

#include "config/asset_table.h"

// Packed at build time from tests/fixtures/web-root by the asset generator.
extern "C" const unsigned char teroa_fixture_assets_begin[];
extern "C" const unsigned char teroa_fixture_assets_end[];

namespace teroa {

inline std::span<const std::byte> fixture_asset_bytes() {
    return std::span<const std::byte>(reinterpret_cast<const std::byte*>(teroa_fixture_assets_begin),
                                      reinterpret_cast<const std::byte*>(teroa_fixture_assets_end));
}

inline EmbeddedAssetTable fixture_asset_table() {
    return EmbeddedAssetTable::load(fixture_asset_bytes()).value();
}

}  // namespace teroa
