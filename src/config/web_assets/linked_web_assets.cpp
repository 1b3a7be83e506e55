#include "config/linked_web_assets.h"

// Defined by the generated assembler file of the web assets object (tools/embed_web_assets).
extern "C" const unsigned char teroa_web_assets_begin[];
extern "C" const unsigned char teroa_web_assets_end[];

namespace teroa {

std::span<const std::byte> linked_web_asset_bytes() {
    return std::span<const std::byte>(reinterpret_cast<const std::byte*>(teroa_web_assets_begin),
                                      reinterpret_cast<const std::byte*>(teroa_web_assets_end));
}

}  // namespace teroa
