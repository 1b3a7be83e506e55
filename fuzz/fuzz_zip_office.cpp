// Feeds arbitrary bytes to the ZIP reader and the office extractors. The first byte picks how the
// rest is used: as a whole container, or as the XML of one member inside a container made here,
// so that the tag scanners see well-formed containers most of the time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "support/zip_writer.h"
#include "text/hwpx_text.h"
#include "text/ooxml_text.h"
#include "text/zip_reader.h"

namespace {

using teroa::text::ExtractedText;

void check(const ExtractedText& result) {
    // Extractors never succeed with an empty text, and their text is always valid UTF-8.
    if (result.ok() && (result->empty() || !teroa::unicode::is_valid_utf8(*result))) std::abort();
}

void read_as_container(std::string_view container) {
    using teroa::text::ZipSelection;
    auto entries = teroa::text::read_zip_entries(container, ZipSelection::prefixed("", ".xml"));
    if (entries.ok()) teroa::text::sort_zip_entries_by_name(*entries);
    (void)teroa::text::read_zip_entry(container, "word/document.xml");
    check(teroa::text::extract_docx_text_from_bytes(container));
    check(teroa::text::extract_pptx_text_from_bytes(container));
    check(teroa::text::extract_xlsx_text_from_bytes(container));
    check(teroa::text::extract_hwpx_text_from_bytes(container));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 1'048'576) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string body(input);
    switch (data[0] % 5) {
        case 0:
            read_as_container(input);
            break;
        case 1:
            read_as_container(teroa::testing::ZipWriter().add_stored("word/document.xml", body).finish());
            break;
        case 2:
            read_as_container(
                teroa::testing::ZipWriter().add_deflated("ppt/slides/slide1.xml", body).finish());
            break;
        case 3: {
            // The first half is the shared-string table, the second the sheet.
            const std::size_t half = body.size() / 2;
            read_as_container(teroa::testing::ZipWriter()
                                  .add_stored("xl/sharedStrings.xml", body.substr(0, half))
                                  .add_stored("xl/worksheets/sheet1.xml", body.substr(half))
                                  .finish());
            break;
        }
        default:
            read_as_container(teroa::testing::ZipWriter()
                                  .add_stored("Contents/section0.xml", body)
                                  .add_stored("Preview/PrvText.txt", body)
                                  .finish());
            break;
    }
    return 0;
}
