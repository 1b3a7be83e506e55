/*
 * Builds ZIP archives as byte strings, and small office packages on top of them. Members are only
 * collected by the add methods; finish() then walks them once, writing headers and data to one
 * string and the matching directory records to a second, which is appended at the end. Being
 * const, finish() can be called again after more members were added. Sizes and offsets are written
 * as 32-bit fields and counts as 16-bit ones, without ZIP64 records.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace teroa::testing {

namespace {

// Low byte first, as ZIP wants it; bits above the lowest 16 are dropped.
void put_u16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first: 0x04034b50 becomes the bytes 50 4B 03 04, which start with "PK".
void put_u32(std::string& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

std::uint32_t crc_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// An empty Types element: it declares no content type for any part of the package.
constexpr std::string_view content_types =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";

}  // namespace

std::string deflate_raw(std::string_view data, int level) {
    z_stream stream{};
    // Negative window bits make zlib leave out its header and checksum, which a ZIP member must
    // not contain.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    // deflateBound needs the initialised stream, since the bound depends on its level and window
    // settings. With that much room a single deflate call with Z_FINISH completes the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    // zlib declares its input pointer non-const by default but does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    // The output buffer has deflateBound's size, so anything but the end is a broken zlib.
    if (status != Z_STREAM_END) std::abort();
    // The bound is usually larger than the result, so the unused tail is cut off.
    out.resize(stream.total_out);
    return out;
}

ZipWriter& ZipWriter::add_stored(std::string name, std::string data) {
    // The values follow the field order of ZipMemberSpec; the last {} is an empty optional, so the
    // payload is made from the data.
    return add(ZipMemberSpec{std::move(name), std::move(data), 0, false, {}, {}, {}});
}

ZipWriter& ZipWriter::add_deflated(std::string name, std::string data) {
    return add(ZipMemberSpec{std::move(name), std::move(data), 8, false, {}, {}, {}});
}

ZipWriter& ZipWriter::add(ZipMemberSpec member) {
    // Order is kept and names are not compared, so adding a name twice writes two members.
    members_.push_back(std::move(member));
    return *this;
}

ZipWriter& ZipWriter::archive_comment(std::string comment) {
    comment_ = std::move(comment);
    return *this;
}

std::string ZipWriter::finish() const {
    std::string out;
    std::string central;
    for (const ZipMemberSpec& member : members_) {
        // A raw payload wins over the method, even when it is an empty string. The CRC and the
        // uncompressed size below still come from member.data, so a test can make them disagree
        // with the payload.
        const std::string payload = member.raw_payload   ? *member.raw_payload
                                    : member.method == 8 ? deflate_raw(member.data)
                                                         : member.data;
        const std::uint32_t crc = crc_of(member.data);
        const std::uint16_t flags = member.data_descriptor ? 0x0008 : 0x0000;
        // Taken before the local header is written, as the directory record must point at the
        // header's first byte: 0 for the first member.
        const auto offset = static_cast<std::uint32_t>(out.size());

        put_u32(out, 0x04034b50);
        put_u16(out, 20);  // version needed
        put_u16(out, flags);
        put_u16(out, member.method);
        put_u16(out, 0);     // time
        // The day is in the low five bits and the month above them: 0x21 is month 1, day 1, with
        // year 0 counting from 1980. A plain 0 would name month 0.
        put_u16(out, 0x21);  // date: 1980-01-01
        put_u32(out, member.data_descriptor ? 0 : crc);
        put_u32(out, member.data_descriptor ? 0 : static_cast<std::uint32_t>(payload.size()));
        put_u32(out, member.data_descriptor ? 0 : static_cast<std::uint32_t>(member.data.size()));
        put_u16(out, static_cast<std::uint32_t>(member.name.size()));
        put_u16(out, static_cast<std::uint32_t>(member.extra_field.size()));
        out += member.name;
        out += member.extra_field;
        out += payload;
        if (member.data_descriptor) {
            put_u32(out, 0x08074b50);
            put_u32(out, crc);
            put_u32(out, static_cast<std::uint32_t>(payload.size()));
            put_u32(out, static_cast<std::uint32_t>(member.data.size()));
        }

        put_u32(central, 0x02014b50);
        put_u16(central, 20);  // version made by
        put_u16(central, 20);  // version needed
        put_u16(central, flags);
        put_u16(central, member.method);
        put_u16(central, 0);
        put_u16(central, 0x21);
        // The directory holds the real CRC and sizes even when the local header has zeros, so a
        // reader that starts from the directory does not need the data descriptor.
        put_u32(central, crc);
        put_u32(central, static_cast<std::uint32_t>(payload.size()));
        put_u32(central, static_cast<std::uint32_t>(member.data.size()));
        put_u16(central, static_cast<std::uint32_t>(member.name.size()));
        put_u16(central, static_cast<std::uint32_t>(member.extra_field.size()));
        // The file comment exists only in the directory record; the local header has no field for
        // it.
        put_u16(central, static_cast<std::uint32_t>(member.file_comment.size()));
        put_u16(central, 0);  // disk number
        put_u16(central, 0);  // internal attributes
        put_u32(central, 0);  // external attributes
        put_u32(central, offset);
        central += member.name;
        central += member.extra_field;
        central += member.file_comment;
    }
    // Must be read before the directory is appended, while the size of `out` is still the
    // directory's start.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put_u32(out, 0x06054b50);
    put_u16(out, 0);
    put_u16(out, 0);
    // Entries on this disk, then entries in total; the same number, as the archive has one disk.
    put_u16(out, static_cast<std::uint32_t>(members_.size()));
    put_u16(out, static_cast<std::uint32_t>(members_.size()));
    put_u32(out, static_cast<std::uint32_t>(central.size()));
    put_u32(out, central_offset);
    put_u16(out, static_cast<std::uint32_t>(comment_.size()));
    out += comment_;
    return out;
}

std::string docx_with_body(std::string_view body_xml) {
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    // Inserted as it stands, so the caller provides well-formed XML that may use the w: prefix.
    document += body_xml;
    document += "</w:body></w:document>";
    return ZipWriter()
        .add_deflated("[Content_Types].xml", std::string(content_types))
        .add_deflated("word/document.xml", document)
        .finish();
}

std::string docx_paragraphs(const std::vector<std::string>& paragraph_texts) {
    std::string body;
    // Texts are not escaped: a & or < must arrive as an entity. xml:space="preserve" keeps spaces
    // at either end of a text.
    for (const std::string& text : paragraph_texts)
        body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:t xml:space=\"preserve\">" + text +
                "</w:t></w:r></w:p>";
    return docx_with_body(body);
}

std::string pptx_with_slides(const std::vector<std::pair<std::string, std::string>>& slides) {
    ZipWriter writer;
    writer.add_deflated("[Content_Types].xml", std::string(content_types));
    for (const auto& [name, xml] : slides)
        writer.add_deflated(name, xml);
    return writer.finish();
}

std::string xlsx_with(std::string_view shared_strings_xml,
                      const std::vector<std::pair<std::string, std::string>>& sheets) {
    ZipWriter writer;
    writer.add_deflated("[Content_Types].xml", std::string(content_types));
    // Without shared strings the part is left out, not written empty.
    if (!shared_strings_xml.empty())
        writer.add_deflated("xl/sharedStrings.xml", std::string(shared_strings_xml));
    for (const auto& [name, xml] : sheets)
        writer.add_deflated(name, xml);
    return writer.finish();
}

std::string hwpx_with(const std::vector<std::pair<std::string, std::string>>& sections,
                      const std::optional<std::string>& preview) {
    ZipWriter writer;
    // First and stored, so that the type can be read at a fixed place: after the 30-byte header
    // and the 8-byte name, at offset 38.
    writer.add_stored("mimetype", "application/hwp+zip");
    for (const auto& [name, xml] : sections)
        writer.add_deflated(name, xml);
    // No value leaves the member out, while an empty string writes an empty member.
    if (preview) writer.add_deflated("Preview/PrvText.txt", *preview);
    return writer.finish();
}

}  // namespace teroa::testing
