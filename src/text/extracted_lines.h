#pragma once

#include <string_view>

#include "text/extracted_text.h"

namespace teroa::text {

// The raw output of a format extractor as its result: the normalised non-empty lines joined with
// line feeds, or "EMPTY" when none is left.
ExtractedText text_from_lines(std::string_view raw);

}  // namespace teroa::text
