#pragma once

#include <functional>
#include <string>

#include "text/extracted_text.h"

// The seam through which callers that need a file's text obtain it: in this process by default, or
// from anything else that answers the same way (the pool of extraction workers, a test's fake).
namespace teroa::text {

// The file's text, or a failure whose text is a status word ("EMPTY", "MISSING", "TOO_LARGE",
// "UNSUPPORTED") or an error message. May be called from several threads at once.
using FileTextExtractor = std::function<ExtractedText(const std::string& path)>;

// `extract_file_text` on the caller's thread.
FileTextExtractor in_process_file_text_extractor();

}  // namespace teroa::text
