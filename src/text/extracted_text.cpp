/*
 * Reads source files into memory under a size limit and tells the fixed status words apart from
 * other error texts. Both kinds travel as the error of a failed Result.
 */
#include "text/extracted_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/io_error.h"

namespace teroa::text {

namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool is_status_word(std::string_view text) {
    return text == status_empty || text == status_missing || text == status_too_large ||
           text == status_unsupported;
}

bool is_status(const ExtractedText& result) { return !result.ok() && is_status_word(result.error()); }

Result<std::string> read_source_file(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    // Directories and other non-regular files are reported as missing too.
    if (ec || !std::filesystem::is_regular_file(status)) return fail(std::string(status_missing));
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(std::string(status_missing));
    if (size > source_file_size_limit) return fail(std::string(status_too_large));

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(io_error_text(errno));
    // Read at most one byte past the limit, so a file that grew after the size check is still
    // never held whole in memory.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        // The spare byte lets an unchanged file finish without growing: 10 bytes get a buffer of
        // 11, the first read fills 10 and the next returns 0. Growing a full buffer also keeps
        // fread from being asked for 0 bytes, which would look like the end.
        if (filled == bytes.size()) {
            if (bytes.size() > source_file_size_limit) return fail(std::string(status_too_large));
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, source_file_size_limit + 1));
        }
        const std::size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file.get());
        filled += got;
        if (got == 0) {
            // fread returns 0 both at the end and on an error; ferror separates the two.
            if (std::ferror(file.get())) return fail(io_error_text(errno));
            break;
        }
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace teroa::text
