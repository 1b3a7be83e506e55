#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds ZIP containers in memory for tests, fuzz seeds and benchmarks: stored and deflated
// members, data descriptors, extra fields and an archive comment.
namespace teroa::testing {

struct ZipMemberSpec {
    std::string name;
    std::string data;  // uncompressed contents
    // 0 stores, 8 deflates; any other number is written as given with the data stored raw.
    std::uint16_t method = 8;
    // Bit 3: zero sizes and CRC in the local header, a data descriptor after the data.
    bool data_descriptor = false;
    std::string extra_field;  // written into both the local and the central header
    std::string file_comment;
    // Written in place of the (compressed) data, for damaged or hand-made streams.
    std::optional<std::string> raw_payload;
};

class ZipWriter {
public:
    ZipWriter& add_stored(std::string name, std::string data);
    ZipWriter& add_deflated(std::string name, std::string data);
    ZipWriter& add(ZipMemberSpec member);
    ZipWriter& archive_comment(std::string comment);
    // The whole container: local headers with data, the central directory, the end record.
    std::string finish() const;

private:
    std::vector<ZipMemberSpec> members_;
    std::string comment_;
};

// Raw DEFLATE (no zlib header) of the data, at the given zlib level.
std::string deflate_raw(std::string_view data, int level = 6);

// Minimal office packages around the XML members that the extractors read.
std::string docx_with_body(std::string_view body_xml);  // body_xml goes inside <w:body>
std::string docx_paragraphs(const std::vector<std::string>& paragraph_texts);
std::string pptx_with_slides(const std::vector<std::pair<std::string, std::string>>& slides);  // name, xml
std::string xlsx_with(std::string_view shared_strings_xml,
                      const std::vector<std::pair<std::string, std::string>>& sheets);  // name, xml
std::string hwpx_with(const std::vector<std::pair<std::string, std::string>>& sections,
                      const std::optional<std::string>& preview);

}  // namespace teroa::testing
