#pragma once

#include <string>
#include <string_view>

// Which link clicks leave the program for the user's own handlers (browser, mail, telephone).
namespace teroa::platform {

// A navigation as the web view reports it before it starts.
struct LinkNavigation {
    std::string url;
    // Started by a click on a link (not a script, a form or a reload).
    bool link_click = false;
    // 1 is the main button; 0 when no mouse button started it.
    unsigned mouse_button = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
    // The window the link names; "_blank" asks for a new one, empty keeps the same window.
    std::string target;
};

// The schemes the system's handlers take; compared without regard to case.
bool is_external_link_scheme(std::string_view url);

// True for a main-button click, without Meta or Alt, on a link whose target is "_blank" or that
// is clicked with Ctrl or Shift held, to an http, https, mailto or tel address: such a link goes
// to the opener instead of a window of ours. Everything else is left to the page (and to the
// backend's refusal of other origins and of new windows).
bool opens_with_system_handler(const LinkNavigation& navigation);

}  // namespace teroa::platform
