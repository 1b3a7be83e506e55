/*
 * Checks the rule that decides whether an address may be opened as Google's sign-in page. The
 * checks run in a fixed order, and the first that fails supplies the error: whitespace anywhere,
 * then the exact prefix, then the presence of redirect_uri, then its decoded value against the
 * expected redirect.
 */
#include "signin/authorize_url.h"

#include <gtest/gtest.h>

#include <string>

namespace teroa::signin {
namespace {

constexpr const char* loopback = "http://127.0.0.1:3791/auth/callback";
const std::string prefix(google_authorize_prefix);
const std::string encoded_loopback = "http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback";

TEST(ValidateGoogleAuthorizeUrl, CaseTable) {
    const std::string whitespace = "Google authorize URL must not contain whitespace";
    const std::string target = "Google authorize URL must target accounts.google.com OAuth";
    const std::string missing = "Google authorize URL is missing redirect_uri";
    const std::string mismatch = "Google authorize redirect_uri does not match the loopback listener";
    struct Case {
        std::string url;
        std::string expected_redirect;
        std::string error;  // empty: passes
    };
    // The name and the value are both decoded before use: 'redirect%5Furi' is found as
    // redirect_uri, and 'a+b' equals 'a b', not 'a+b'. With two redirect_uri parameters the first
    // one counts, so a correct second one does not help. The fragment holds no parameters, yet
    // whitespace in it is still refused. A leading U+3000 gives the whitespace error and not the
    // target error, which fixes the order of those two checks.
    const Case cases[] = {
        {prefix + "client_id=x&redirect_uri=" + encoded_loopback + "&state=s", loopback, ""},
        {prefix + "redirect_uri=" + std::string(loopback), loopback, ""},
        {prefix + "redirect%5Furi=" + encoded_loopback, loopback, ""},
        {prefix + "redirect_uri=a+b", "a b", ""},
        {prefix + "redirect_uri=a+b", "a+b", mismatch},
        {prefix, loopback, missing},
        {prefix + "client_id=x#redirect_uri=" + encoded_loopback, loopback, missing},
        {prefix + "redirect_uri=" + encoded_loopback + "#frag", loopback, ""},
        {prefix + "redirect_uri=http%3A%2F%2Fevil&redirect_uri=" + encoded_loopback, loopback, mismatch},
        {prefix + "redirect_uri=" + encoded_loopback + "%2F", loopback, mismatch},
        {"", loopback, target},
        {"HTTPS://accounts.google.com/o/oauth2/v2/auth?redirect_uri=" + encoded_loopback, loopback, target},
        {"https://ACCOUNTS.google.com/o/oauth2/v2/auth?redirect_uri=" + encoded_loopback, loopback, target},
        {"https://accounts.google.com/o/oauth2/v2/auth", loopback, target},
        {"https://accounts.google.com.evil.example/o/oauth2/v2/auth?redirect_uri=x", loopback, target},
        {prefix + "redirect_uri=" + encoded_loopback + " ", loopback, whitespace},
        {prefix + "redirect_uri=" + encoded_loopback + "\t", loopback, whitespace},
        {prefix + "redirect_uri=" + encoded_loopback + "#a\xC2\xA0" + "b", loopback, whitespace},
        {"\xE3\x80\x80" + prefix, loopback, whitespace},
    };
    for (const Case& c : cases) {
        const Status status = validate_google_authorize_url(c.url, c.expected_redirect);
        if (c.error.empty()) {
            EXPECT_TRUE(status.ok()) << c.url << ": " << status.error();
        } else {
            ASSERT_FALSE(status.ok()) << c.url;
            EXPECT_EQ(status.error(), c.error) << c.url;
        }
    }
}

TEST(ValidateGoogleAuthorizeUrl, PrefixIsGooglesVersionTwoEndpoint) {
    // The 45 characters include the closing '?', so an address without a query fails the target
    // check.
    EXPECT_EQ(google_authorize_prefix.size(), 45u);
    EXPECT_EQ(authorize_url_query(prefix + "a=1&b=2#c=3"), "a=1&b=2");
    EXPECT_EQ(authorize_url_query(prefix), "");
}

}  // namespace
}  // namespace teroa::signin
