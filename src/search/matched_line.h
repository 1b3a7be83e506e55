#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teroa::search {

// The content way's matched text: the first line of `content` whose lower-case form holds
// `needle` (already lower case), trimmed and cut to 180 characters; none when no line holds it
// or the line is blank.
std::optional<std::string> matched_line(std::string_view content, std::string_view needle);

}  // namespace teroa::search
