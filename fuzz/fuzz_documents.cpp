// Feeds arbitrary bytes to the RTF and HTML extractors and to the PDF stream scanner. They must
// never crash, always give valid UTF-8, never succeed with an empty text, and the forward element
// removal must agree with the rescanning one it replaced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "text/html_text.h"
#include "text/pdf_stream_scanner.h"
#include "text/rtf_text.h"

namespace {

void check_text(const teroa::text::ExtractedText& result) {
    if (result.ok()) {
        if (result->empty() || !teroa::unicode::is_valid_utf8(*result)) std::abort();
    } else if (result.error() != "EMPTY") {
        std::abort();
    }
}

std::string remove_element_by_rescanning(std::string text, const std::string& name) {
    const std::string opening = "<" + name;
    const std::string closing = "</" + name + ">";
    while (true) {
        std::string lower = text;
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        const auto open = lower.find(opening);
        if (open == std::string::npos) return text;
        const auto close = lower.find(closing, open);
        if (close == std::string::npos) return text.substr(0, open);
        text = text.substr(0, open) + " " + text.substr(close + closing.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_text(teroa::text::extract_rtf_text_from_bytes(bytes));
    check_text(teroa::text::extract_html_text_from_bytes(bytes));
    if (!teroa::unicode::is_valid_utf8(teroa::text::scan_pdf_streams(bytes))) std::abort();
    const std::string text = teroa::unicode::decode_utf8_lossy(bytes);
    if (teroa::text::remove_html_element(text, "script") != remove_element_by_rescanning(text, "script")) {
        std::abort();
    }
    return 0;
}
