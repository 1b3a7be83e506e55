/*
 * Checks the address the service hands out before a browser opens it: no white space, Google's
 * endpoint as exact prefix, and a decoded redirect_uri equal to the expected one. The prefix test
 * has to precede authorize_url_query, which cuts by length alone.
 */
#include "signin/authorize_url.h"

#include <optional>

#include "core/unicode.h"
#include "signin/form_query.h"

namespace teroa::signin {

namespace {

bool contains_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (unicode::is_white_space(unicode::next_char(text, pos))) return true;
    }
    return false;
}

}  // namespace

std::string_view authorize_url_query(std::string_view authorize_url) {
    // substr throws when its start lies past the end, so a shorter address yields an empty query.
    if (authorize_url.size() < google_authorize_prefix.size()) return {};
    std::string_view query = authorize_url.substr(google_authorize_prefix.size());
    // Without a "#" find gives npos and the whole rest is kept.
    return query.substr(0, query.find('#'));
}

Status validate_google_authorize_url(std::string_view authorize_url, std::string_view expected_redirect_uri) {
    if (contains_white_space(authorize_url)) return fail("Google authorize URL must not contain whitespace");
    if (!authorize_url.starts_with(google_authorize_prefix))
        return fail("Google authorize URL must target accounts.google.com OAuth");
    const std::optional<std::string> redirect =
        find_query_param(authorize_url_query(authorize_url), "redirect_uri");
    if (!redirect) return fail("Google authorize URL is missing redirect_uri");
    if (*redirect != expected_redirect_uri)
        return fail("Google authorize redirect_uri does not match the loopback listener");
    return ok_status();
}

}  // namespace teroa::signin
