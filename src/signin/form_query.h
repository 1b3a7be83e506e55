#pragma once

#include <optional>
#include <string>
#include <string_view>

// The application/x-www-form-urlencoded reader and writer shared by the service client, the
// authorize-address check and the loopback listener.
namespace teroa::signin {

// "+" is a space, "%XX" a byte, any other "%" stays; the bytes are then read as lossy UTF-8.
std::string decode_form_component(std::string_view encoded);

// The decoded value of the first parameter whose decoded key is `name`; none when absent.
std::optional<std::string> find_query_param(std::string_view query, std::string_view name);

// Space as "+", ASCII letters, digits and "*-._" as they are, every other byte as "%XX".
std::string form_urlencode(std::string_view text);

}  // namespace teroa::signin
