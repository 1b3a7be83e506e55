#include "platform/os/gio_opener.h"

#include <gio/gio.h>

#include <string>

namespace teroa::platform::os {

namespace {

Status launch_default_for_uri(const char* uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return ok_status();
    std::string text =
        error != nullptr && error->message != nullptr ? error->message : "the default handler failed";
    if (error != nullptr) g_error_free(error);
    return fail(text);
}

}  // namespace

Status GioOpener::open_url(std::string_view url) {
    const std::string text(url);
    return launch_default_for_uri(text.c_str());
}

Status GioOpener::open_path(const std::filesystem::path& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    Status opened = launch_default_for_uri(uri);
    g_free(uri);
    g_object_unref(file);
    return opened;
}

}  // namespace teroa::platform::os
