#include "core/io_error.h"

#include <cstring>

namespace teroa {

std::string io_error_text(int os_error) {
    char buffer[256];
    // GNU strerror_r returns the message, which may or may not live in the buffer.
    const char* message = strerror_r(os_error, buffer, sizeof buffer);
    std::string text = message;
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
        text.pop_back();
    return text + " (os error " + std::to_string(os_error) + ")";
}

std::string io_error_text(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return io_error_text(error.value());
    return error.message();
}

}  // namespace teroa
