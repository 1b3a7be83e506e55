/*
 * Checks opens_with_system_handler, which decides from the facts of a single navigation whether it
 * leaves the app for the system. The rows start from a click that leaves and change its url,
 * target, button or modifier keys, so each shows what one condition, or a pair of them, does to
 * the outcome.
 */
#include "platform/external_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teroa::platform {
namespace {

// Builds a main-button click on a link with target _blank and leaves the modifier keys at their
// defaults, so the url alone decides whether it leaves.
LinkNavigation blank_click(std::string url) {
    LinkNavigation link;
    link.url = std::move(url);
    link.link_click = true;
    link.mouse_button = 1;
    link.target = "_blank";
    return link;
}

TEST(ExternalLinks, OnlyMainButtonClicksThatAskForAnotherWindowLeaveForTheSystemHandler) {
    struct Case {
        const char* what;
        LinkNavigation link;
        bool leaves;
    };
    // Takes the link by value, so the change reaches only a copy and the baselines can be used
    // again for other rows.
    auto with = [](LinkNavigation link, auto change) {
        change(link);
        return link;
    };
    const LinkNavigation blank = blank_click("https://example.com/a");
    const LinkNavigation same_window = with(blank, [](LinkNavigation& l) { l.target.clear(); });
    // The conditions work together. Ctrl alone sends a same-window link out, but ctrl with alt
    // does not. A scheme is matched whole and in any case, so "HTTPS:" passes while "https-evil:"
    // stays.
    const std::vector<Case> cases = {
        {"target _blank, https", blank, true},
        {"target _blank, http", blank_click("http://example.com/"), true},
        {"target _blank, mailto", blank_click("mailto:someone@example.com"), true},
        {"target _blank, tel", blank_click("tel:+821012345678"), true},
        {"scheme in capitals", blank_click("HTTPS://example.com/"), true},
        {"ctrl on a same-window link", with(same_window, [](LinkNavigation& l) { l.ctrl = true; }), true},
        {"shift on a same-window link", with(same_window, [](LinkNavigation& l) { l.shift = true; }), true},
        {"plain same-window link", same_window, false},
        {"alt held", with(blank, [](LinkNavigation& l) { l.alt = true; }), false},
        {"meta held", with(blank, [](LinkNavigation& l) { l.meta = true; }), false},
        {"ctrl and alt", with(same_window, [](LinkNavigation& l) { l.ctrl = l.alt = true; }), false},
        {"middle button", with(blank, [](LinkNavigation& l) { l.mouse_button = 2; }), false},
        {"no mouse button", with(blank, [](LinkNavigation& l) { l.mouse_button = 0; }), false},
        {"not a link click (window.open, a form)",
         with(blank, [](LinkNavigation& l) { l.link_click = false; }), false},
        {"another named target", with(blank, [](LinkNavigation& l) { l.target = "elsewhere"; }), false},
        {"javascript:", blank_click("javascript:void(0)"), false},
        {"own origin", blank_click("teroa://localhost/app/"), false},
        {"ftp", blank_click("ftp://example.com/file"), false},
        {"file", blank_click("file:///etc/passwd"), false},
        {"scheme-like prefix", blank_click("https-evil://example.com/"), false},
        {"no scheme", blank_click("example.com"), false},
        {"empty", blank_click(""), false},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, which would otherwise show only a true and a false.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(opens_with_system_handler(c.link), c.leaves);
    }
}

}  // namespace
}  // namespace teroa::platform
