/*
 * Resolves per-user base directories from the environment, with the home directory as the fallback
 * root. The three application functions go through base_dir, which tries absolute_env first and
 * calls home_dir only when the variable is unusable, so an unknown home is an error only then.
 * Nothing here creates a directory or checks that one exists.
 */
#include "platform/os/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace teroa::platform::os {

namespace {

Result<std::filesystem::path> home_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home);
    // Reached when HOME is unset, empty or relative. The entry points to static storage that a
    // later lookup may overwrite, so pw_dir is copied into a path at once.
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return fail("the home directory of the current user is unknown");
}

// A relative value is ignored, as the base directory rules ask.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

Result<std::filesystem::path> base_dir(const char* variable, const char* fallback_under_home) {
    if (auto from_env = absolute_env(variable)) return *from_env;
    TEROA_TRY(std::filesystem::path home, home_dir());
    return home / fallback_under_home;
}

}  // namespace

Result<std::filesystem::path> user_data_dir(std::string_view app_identifier) {
    TEROA_TRY(std::filesystem::path base, base_dir("XDG_DATA_HOME", ".local/share"));
    return base / std::string(app_identifier);
}

Result<std::filesystem::path> user_config_dir(std::string_view app_identifier) {
    TEROA_TRY(std::filesystem::path base, base_dir("XDG_CONFIG_HOME", ".config"));
    return base / std::string(app_identifier);
}

Result<std::filesystem::path> user_cache_dir(std::string_view app_identifier) {
    TEROA_TRY(std::filesystem::path base, base_dir("XDG_CACHE_HOME", ".cache"));
    return base / std::string(app_identifier);
}

Result<std::filesystem::path> user_runtime_dir() {
    if (auto runtime = absolute_env("XDG_RUNTIME_DIR")) return *runtime;
    // With neither variable usable this gives .cache under the home directory itself, with no
    // application subdirectory, so file names placed there must be distinctive.
    return base_dir("XDG_CACHE_HOME", ".cache");
}

}  // namespace teroa::platform::os
