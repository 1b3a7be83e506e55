#pragma once

#include <string_view>

#include "core/result.h"

namespace teroa::platform {

// Desktop notifications; only the pages use them.
class Notifications {
public:
    virtual ~Notifications() = default;
    virtual Status notify(std::string_view title, std::string_view body) = 0;
};

}  // namespace teroa::platform
