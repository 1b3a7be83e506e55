#pragma once

#include <cstddef>
#include <span>

namespace teroa {

// The asset table that the build linked into the executable: the web export, or a single
// placeholder page in a build without the pages. Only the executable links these bytes.
std::span<const std::byte> linked_web_asset_bytes();

}  // namespace teroa
