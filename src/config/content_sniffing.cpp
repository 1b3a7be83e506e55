/*
 * Finds a MIME type from the leading bytes of a file. RIFF and ISO base media containers are
 * settled first, because their kind stands some bytes in; the other formats go through a table of
 * fixed signatures. Both routes use one bounds-checked comparison, so input shorter than a
 * signature just fails to match, and empty input ends with no type. The returned views refer to
 * string literals and stay valid for the whole run.
 */
#include "config/content_sniffing.h"

#include <array>
#include <cstddef>

namespace teroa {

namespace {

// The end position offset + signature.size() is never computed, so it cannot wrap. With 10 bytes,
// offset 8 and a 4-byte signature, 10 - 8 = 2 is less than 4 and the answer is false.
bool has_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view signature) {
    if (bytes.size() < offset || bytes.size() - offset < signature.size()) return false;
    for (std::size_t i = 0; i < signature.size(); ++i) {
        // Where char is signed, a signature byte such as \x89 would be negative and never equal
        // the file's byte without the cast.
        if (bytes[offset + i] != static_cast<std::uint8_t>(signature[i])) return false;
    }
    return true;
}

struct Signature {
    std::size_t offset;
    // May contain zero bytes, so table entries need the sv suffix: a view made from a plain
    // pointer would stop at the first zero, and an empty signature matches every input.
    std::string_view bytes;
    std::string_view type;
};

using namespace std::string_view_literals;

// Checked in order; the first match wins.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"sv},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"sv},
    Signature{0, "GIF87a"sv, "image/gif"sv},
    Signature{0, "GIF89a"sv, "image/gif"sv},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"sv},
    Signature{0, "ID3"sv, "audio/mpeg"sv},
    Signature{0, "\xff\xfb"sv, "audio/mpeg"sv},
    Signature{0, "\xff\xf3"sv, "audio/mpeg"sv},
    Signature{0, "\xff\xf2"sv, "audio/mpeg"sv},
    Signature{0, "OggS"sv, "audio/ogg"sv},
    Signature{0, "fLaC"sv, "audio/x-flac"sv},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"sv},
    Signature{0, "wOFF"sv, "font/woff"sv},
    Signature{0, "wOF2"sv, "font/woff2"sv},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"sv},
    Signature{0, "OTTO"sv, "font/otf"sv},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"sv},
    Signature{0, "%PDF"sv, "application/pdf"sv},
    Signature{0, "PK\x03\x04"sv, "application/zip"sv},
    Signature{0, "\x1f\x8b"sv, "application/gzip"sv},
};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> contents) {
    // RIFF containers name their kind at offset 8.
    if (has_at(contents, 0, "RIFF")) {
        if (has_at(contents, 8, "WEBP")) return "image/webp";
        if (has_at(contents, 8, "WAVE")) return "audio/x-wav";
        if (has_at(contents, 8, "AVI ")) return "video/x-msvideo";
        return std::nullopt;
    }
    // ISO base media files begin with an "ftyp" box whose major brand tells the kind.
    if (has_at(contents, 4, "ftyp")) {
        if (has_at(contents, 8, "avif") || has_at(contents, 8, "avis")) return "image/avif";
        if (has_at(contents, 8, "heic") || has_at(contents, 8, "heix")) return "image/heif";
        if (has_at(contents, 8, "M4A ")) return "audio/m4a";
        if (has_at(contents, 8, "qt  ")) return "video/quicktime";
        // Brands not listed above count as MP4, and so does input that ends right after "ftyp".
        return "video/mp4";
    }
    for (const Signature& signature : kSignatures) {
        if (has_at(contents, signature.offset, signature.bytes)) return signature.type;
    }
    return std::nullopt;
}

}  // namespace teroa
