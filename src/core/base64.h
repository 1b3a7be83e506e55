#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teroa::base64 {

// Standard alphabet with padding.
std::string encode(std::string_view bytes);
// Nothing when the text is not canonical padded Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace teroa::base64
