#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

// The per-user directories of the XDG base directory rules.
namespace teroa::platform::os {

// $XDG_DATA_HOME (absolute only) or ~/.local/share, followed by the application identifier.
Result<std::filesystem::path> user_data_dir(std::string_view app_identifier);
// $XDG_CONFIG_HOME (absolute only) or ~/.config, followed by the application identifier.
Result<std::filesystem::path> user_config_dir(std::string_view app_identifier);
// $XDG_CACHE_HOME (absolute only) or ~/.cache, followed by the application identifier.
Result<std::filesystem::path> user_cache_dir(std::string_view app_identifier);
// $XDG_RUNTIME_DIR (absolute only), else the user's cache directory as GLib falls back to it.
Result<std::filesystem::path> user_runtime_dir();

}  // namespace teroa::platform::os
