/*
 * Finds an indexed file's name and path by id, words the not-found errors, and turns file-system
 * paths into valid UTF-8 text.
 */
#include "files/index_common.h"

#include "core/unicode.h"

namespace teroa::files {

std::string managed_folder_not_found(std::string_view folder_id) {
    return "managed folder not found: " + std::string(folder_id);
}

std::string local_file_not_found(std::string_view file_id) {
    return "local file not found in managed index: " + std::string(file_id);
}

Result<IndexedFileName> find_indexed_file_name(sqlite::Connection& db, std::string_view file_id) {
    TEROA_TRY(sqlite::Statement query,
              db.prepare("SELECT file_name, local_path FROM local_files WHERE id = ?1"));
    TEROA_CHECK(query.bind(1, file_id));
    TEROA_TRY(const bool found, query.step());
    // A failed query has already returned its own error, so this text means only that no row has
    // the id.
    if (!found) return fail(local_file_not_found(file_id));
    IndexedFileName file;
    TEROA_TRY(file.name, query.text(0));
    TEROA_TRY(file.path, query.text(1));
    return file;
}

// Lossy: paths that differ only in invalid bytes can give the same text.
std::string path_text(const std::filesystem::path& path) { return unicode::decode_utf8_lossy(path.native()); }

std::string file_name_text(const std::filesystem::path& path) {
    return unicode::decode_utf8_lossy(path.filename().native());
}

}  // namespace teroa::files
