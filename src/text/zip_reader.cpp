#include "text/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

#include "core/unicode.h"

namespace teroa::text {

namespace {

constexpr std::size_t end_record_size = 22;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t local_header_size = 30;
// The 22-byte end record plus the longest archive comment, with some slack.
constexpr std::size_t end_record_search_window = 66'000;

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

std::uint32_t read_u32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(read_u16(bytes, at)) |
           (static_cast<std::uint32_t>(read_u16(bytes, at + 2)) << 16);
}

bool signature_at(std::string_view bytes, std::size_t at, std::string_view signature) {
    return bytes.substr(at, signature.size()) == signature;
}

constexpr std::string_view end_record_signature{"PK\x05\x06", 4};
constexpr std::string_view central_header_signature{"PK\x01\x02", 4};
constexpr std::string_view local_header_signature{"PK\x03\x04", 4};
constexpr std::string_view inflate_limit_error = "docx zip entry inflates beyond the 64 MiB limit";

Result<std::string> inflate_raw(std::string_view compressed, std::size_t limit) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return fail("docx zip inflate could not start");
    struct StreamEnd {
        z_stream* stream;
        ~StreamEnd() { inflateEnd(stream); }
    } stream_end{&stream};

    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    // One byte of room past the limit tells a member that fits exactly from one that overflows.
    const std::size_t capacity = limit + 1;
    std::string out;
    out.resize(std::min(capacity, std::max<std::size_t>(compressed.size() * 4, 4096)));
    std::size_t produced = 0;
    while (true) {
        if (produced == out.size()) {
            if (out.size() == capacity) break;
            out.resize(std::min(capacity, out.size() * 2));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        const int status = inflate(&stream, Z_NO_FLUSH);
        produced = out.size() - stream.avail_out;
        if (status == Z_STREAM_END) {
            if (produced > limit) break;
            out.resize(produced);
            return out;
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0) return fail("unexpected end of deflate data");
        if (status != Z_OK && status != Z_BUF_ERROR)
            return fail(stream.msg != nullptr ? std::string(stream.msg) : std::string(zError(status)));
    }
    return fail(std::string(inflate_limit_error));
}

}  // namespace

Result<std::vector<ZipEntry>> read_zip_entries(std::string_view container, const ZipSelection& selection) {
    const std::size_t length = container.size();
    if (length < end_record_signature.size()) return fail("invalid docx zip: EOCD not found");
    const std::size_t lowest = length > end_record_search_window ? length - end_record_search_window : 0;
    std::size_t end_record = std::string_view::npos;
    for (std::size_t p = length - end_record_signature.size();; --p) {
        if (signature_at(container, p, end_record_signature)) {
            end_record = p;
            break;
        }
        if (p == lowest) break;
    }
    if (end_record == std::string_view::npos) return fail("invalid docx zip: EOCD not found");
    if (end_record + end_record_size > length) return fail("invalid docx zip: truncated EOCD");

    const std::uint16_t entry_count = read_u16(container, end_record + 10);
    // 64-bit positions: offsets near 4 GiB plus lengths must not wrap around.
    std::uint64_t header = read_u32(container, end_record + 16);
    std::vector<ZipEntry> entries;
    std::size_t inflated_total = 0;
    for (std::uint16_t i = 0; i < entry_count; ++i) {
        if (header + central_header_size > length ||
            !signature_at(container, header, central_header_signature))
            return fail("invalid docx zip: central directory entry is invalid");
        const std::uint16_t method = read_u16(container, header + 10);
        const std::uint32_t compressed_size = read_u32(container, header + 20);
        const std::uint16_t name_length = read_u16(container, header + 28);
        const std::uint16_t extra_length = read_u16(container, header + 30);
        const std::uint16_t comment_length = read_u16(container, header + 32);
        const std::uint64_t local_offset = read_u32(container, header + 42);
        if (header + central_header_size + name_length > length)
            return fail("invalid docx zip: entry name is truncated");
        std::string name =
            unicode::decode_utf8_lossy(container.substr(header + central_header_size, name_length));

        if (selection.selects(name)) {
            if (local_offset + local_header_size > length ||
                !signature_at(container, local_offset, local_header_signature))
                return fail("invalid docx zip: local file header is invalid");
            const std::uint64_t data_start = local_offset + local_header_size +
                                             read_u16(container, local_offset + 26) +
                                             read_u16(container, local_offset + 28);
            if (data_start + compressed_size > length)
                return fail("invalid docx zip: entry data is truncated");
            const std::string_view raw = container.substr(data_start, compressed_size);
            const std::size_t budget = zip_inflated_size_limit - inflated_total;
            if (method == 0) {
                if (raw.size() > budget) return fail(std::string(inflate_limit_error));
                entries.push_back(ZipEntry{std::move(name), std::string(raw)});
            } else if (method == 8) {
                TEROA_TRY(std::string data, inflate_raw(raw, budget));
                entries.push_back(ZipEntry{std::move(name), std::move(data)});
            } else {
                return fail("unsupported docx zip compression method: " + std::to_string(method));
            }
            inflated_total += entries.back().data.size();
        }
        header += central_header_size + name_length + extra_length + comment_length;
    }
    return entries;
}

Result<std::string> read_zip_entry(std::string_view container, std::string_view name) {
    TEROA_TRY(std::vector<ZipEntry> entries, read_zip_entries(container, ZipSelection::exact(name)));
    if (entries.empty()) return fail("docx entry not found: " + std::string(name));
    return std::move(entries.back().data);
}

void sort_zip_entries_by_name(std::vector<ZipEntry>& entries) {
    // std::string compares as unsigned bytes via char_traits<char>::compare (memcmp).
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
}

}  // namespace teroa::text
