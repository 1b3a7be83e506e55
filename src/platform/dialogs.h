#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace teroa::platform {

// Native dialogs. The folder picker answers once through `done`, with no path when the user
// cancelled; it may answer on any thread.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void pick_folder(std::string title,
                             std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

}  // namespace teroa::platform
