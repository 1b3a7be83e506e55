#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

// The PDF library behind one narrow call, so that it can move into a helper process later
// without its callers changing: a path in, the document's text or the library's message out.
namespace teroa::text {

Result<std::string> pdf_library_text(const std::filesystem::path& path);

}  // namespace teroa::text
