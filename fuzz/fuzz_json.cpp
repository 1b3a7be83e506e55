// Reads arbitrary bytes as JSON; whatever parses must write back to a text that parses to the
// same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    teroa::Result<teroa::json::Value> parsed = teroa::json::parse(text);
    if (!parsed.ok()) return 0;
    (void)teroa::json::describe(*parsed);
    teroa::Result<teroa::json::Value> again = teroa::json::parse(teroa::json::write(*parsed));
    if (!again.ok()) std::abort();
    if (teroa::json::write(*again) != teroa::json::write(*parsed)) std::abort();
    (void)teroa::json::parse(teroa::json::write_pretty(*parsed));
    return 0;
}
