#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace teroa::platform {

// Hands a link or a file to the user's default handler; never through a shell command line.
class Opener {
public:
    virtual ~Opener() = default;
    virtual Status open_url(std::string_view url) = 0;
    virtual Status open_path(const std::filesystem::path& path) = 0;
};

}  // namespace teroa::platform
