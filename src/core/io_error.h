#pragma once

#include <string>
#include <system_error>

namespace teroa {

// "<the system's message> (os error N)": the text of a failed file operation.
std::string io_error_text(int os_error);
std::string io_error_text(const std::error_code& error);

}  // namespace teroa
