/*
 * Tests the click before the address, so the scheme is parsed only for a navigation whose button,
 * modifiers and target already qualify.
 */
#include "platform/external_links.h"

#include <array>

namespace teroa::platform {

bool is_external_link_scheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon))
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    constexpr std::array<std::string_view, 4> external{"http", "https", "mailto", "tel"};
    for (std::string_view name : external)
        if (scheme == name) return true;
    return false;
}

bool opens_with_system_handler(const LinkNavigation& navigation) {
    if (!navigation.link_click || navigation.mouse_button != 1) return false;
    if (navigation.meta || navigation.alt) return false;
    if (navigation.target != "_blank" && !navigation.ctrl && !navigation.shift) return false;
    return is_external_link_scheme(navigation.url);
}

}  // namespace teroa::platform
