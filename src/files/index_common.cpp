#include "files/index_common.h"

#include "core/unicode.h"

namespace teroa::files {

std::string managed_folder_not_found(std::string_view folder_id) {
    return "managed folder not found: " + std::string(folder_id);
}

std::string local_file_not_found(std::string_view file_id) {
    return "local file not found in managed index: " + std::string(file_id);
}

std::string path_text(const std::filesystem::path& path) { return unicode::decode_utf8_lossy(path.native()); }

std::string file_name_text(const std::filesystem::path& path) {
    return unicode::decode_utf8_lossy(path.filename().native());
}

}  // namespace teroa::files
