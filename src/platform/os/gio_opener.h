#pragma once

#include "platform/opener.h"

namespace teroa::platform::os {

// Links and files go to the user's default handler through GIO, which starts the handler itself;
// nothing passes through a shell command line, so no text of the page is ever parsed by a shell.
class GioOpener final : public Opener {
public:
    Status open_url(std::string_view url) override;
    Status open_path(const std::filesystem::path& path) override;
};

}  // namespace teroa::platform::os
