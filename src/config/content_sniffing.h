#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace teroa {

// The MIME type that a file's first bytes announce, for the binary kinds that the pages carry
// (images, sounds, videos, fonts, archives); nothing when no signature matches. Text formats
// have no reliable signature and are left to the file name.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> contents);

}  // namespace teroa
