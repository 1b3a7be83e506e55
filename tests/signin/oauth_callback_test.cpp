/*
 * Checks the pure text side of the login redirect, without any socket. A request line is parsed
 * into a code and state or an error text, and that error text is then mapped to the message shown
 * on the failure page. Further tests cover cutting the first line out of a raw request, the
 * encoded reply, and the exact HTTP answers.
 */
#include "signin/oauth_callback.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/record.h"

namespace teroa::signin {
namespace {

// The full texts are spelled out here because they are more than diagnostics:
// oauth_failure_message picks the page message from them, so a changed wording can change what the
// user sees.
const std::string invalid_request = "Tauri OAuth loopback received an invalid request";
const std::string invalid_path = "Tauri OAuth loopback received an invalid callback path";
const std::string no_code = "Tauri OAuth loopback callback did not include code";
const std::string mismatch = "Tauri OAuth loopback state mismatch";

TEST(ParseOauthCallbackRequest, RequestLineToOutcomeAndPageMessage) {
    struct Case {
        std::string line;
        // An empty string and nullopt are different demands. With "" the request must bring a
        // state that is empty, so "state=" passes and a missing state is a mismatch; with nullopt
        // any state or none passes.
        std::optional<std::string> expected_state;
        std::string error;  // empty: success
        std::string page_message;
        std::string code;
        std::optional<std::string> state;
    };
    // A code that is blank after decoding counts as missing, be it a space or the ideographic
    // space %E3%80%80. A code that is accepted is not trimmed, though: "+a+b%20" comes back as " a
    // b " with both outer spaces. Method and path are compared with case, so "get" and
    // "/AUTH/callback" fail. The HTTP version may be absent, and several spaces may stand before
    // the target.
    const Case cases[] = {
        {"GET /auth/callback?code=abc&state=s1 HTTP/1.1", "s1", "", "", "abc", "s1"},
        {"GET /auth/callback?code=abc HTTP/1.1", std::nullopt, "", "", "abc", std::nullopt},
        {"GET /auth/callback?code=abc&state=any HTTP/1.1", std::nullopt, "", "", "abc", "any"},
        {"GET /auth/callback?code=+a+b%20 HTTP/1.1", std::nullopt, "", "", " a b ", std::nullopt},
        {"GET    /auth/callback?code=4%2F0Ab HTTP/1.1", std::nullopt, "", "", "4/0Ab", std::nullopt},
        {"GET /auth/callback?code=x&state=", "", "", "", "x", ""},
        {"GET /auth/callback?code=x",
         "",
         mismatch,
         "Login state did not match the Teroa app request.",
         "",
         {}},
        {"GET /auth/callback?code=x&state=s2",
         "s1",
         mismatch,
         "Login state did not match the Teroa app request.",
         "",
         {}},
        {"GET /auth/callback?state=s1", "s1", no_code, "Google login code was missing.", "", {}},
        {"GET /auth/callback?code=%20&state=s1", "s1", no_code, "Google login code was missing.", "", {}},
        {"GET /auth/callback?code=%E3%80%80",
         std::nullopt,
         no_code,
         "Google login code was missing.",
         "",
         {}},
        {"GET /auth/callback?error=access_denied&code=abc",
         std::nullopt,
         "Google OAuth returned an error: access_denied",
         "Google login was not completed.",
         "",
         {}},
        {"GET /auth/callback?error=",
         std::nullopt,
         "Google OAuth returned an error: ",
         "Google login was not completed.",
         "",
         {}},
        // The whole failure text is searched, the inserted value included.
        {"GET /auth/callback?error=state+mismatch",
         std::nullopt,
         "Google OAuth returned an error: state mismatch",
         "Login state did not match the Teroa app request.",
         "",
         {}},
        {"GET /auth/callback/?code=abc",
         std::nullopt,
         invalid_path,
         "Invalid Teroa login callback path.",
         "",
         {}},
        {"GET /favicon.ico HTTP/1.1",
         std::nullopt,
         invalid_path,
         "Invalid Teroa login callback path.",
         "",
         {}},
        {"GET /AUTH/callback?code=abc",
         std::nullopt,
         invalid_path,
         "Invalid Teroa login callback path.",
         "",
         {}},
        {"POST /auth/callback?code=abc HTTP/1.1",
         std::nullopt,
         invalid_request,
         "Teroa login callback could not be processed.",
         "",
         {}},
        {"get /auth/callback?code=abc",
         std::nullopt,
         invalid_request,
         "Teroa login callback could not be processed.",
         "",
         {}},
        {"GET", std::nullopt, invalid_request, "Teroa login callback could not be processed.", "", {}},
        {"GET ", std::nullopt, invalid_request, "Teroa login callback could not be processed.", "", {}},
        {"GET \xE3\x80\x80 ",
         std::nullopt,
         invalid_request,
         "Teroa login callback could not be processed.",
         "",
         {}},
        {"", std::nullopt, invalid_request, "Teroa login callback could not be processed.", "", {}},
        // Unicode white space ends the target too.
        {"GET /auth/callback?code=abc\xC2\xA0HTTP/1.1", std::nullopt, "", "", "abc", std::nullopt},
    };
    // Successful rows check the code and state; failing rows check the error and then feed that
    // same error to oauth_failure_message, which ties the two functions together as they are used
    // for a real answer.
    for (const Case& c : cases) {
        const auto parsed = parse_oauth_callback_request(c.line, c.expected_state);
        if (c.error.empty()) {
            // ASSERT is needed here, since the lines below read the parsed value, which exists
            // only on success.
            ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error();
            EXPECT_EQ(parsed->code, c.code) << c.line;
            EXPECT_EQ(parsed->state, c.state) << c.line;
        } else {
            ASSERT_FALSE(parsed.ok()) << c.line;
            EXPECT_EQ(parsed.error(), c.error) << c.line;
            EXPECT_EQ(oauth_failure_message(parsed.error()), c.page_message) << c.line;
        }
    }
}

TEST(FirstRequestLine, CutsAtTheFirstLineFeed) {
    // One carriage return before the line feed belongs to the line end and is dropped. Only one
    // goes, so "\r\r\n" leaves a "\r" in the line. Without a line feed the whole input is the
    // line, and a byte that is not valid UTF-8 turns into U+FFFD.
    EXPECT_EQ(first_request_line("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"), "GET /a HTTP/1.1");
    EXPECT_EQ(first_request_line("GET /a\nrest"), "GET /a");
    EXPECT_EQ(first_request_line("GET /a\r\r\n"), "GET /a\r");
    EXPECT_EQ(first_request_line("GET /a"), "GET /a");
    EXPECT_EQ(first_request_line(""), "");
    EXPECT_EQ(first_request_line("GET /\xFF\n"), "GET /\xEF\xBF\xBD");
}

TEST(LoopbackResult, RepliesWithCodeThenStateOrNull) {
    // The comparison is on exact text, so it fixes the key order and the rule that a missing state
    // is written as null and not left out.
    EXPECT_EQ(record::encode(GoogleOauthLoopbackResult{"c", "s"}), R"({"code":"c","state":"s"})");
    EXPECT_EQ(record::encode(GoogleOauthLoopbackResult{"c", std::nullopt}), R"({"code":"c","state":null})");
}

TEST(OauthResponses, StatusLineHeadersAndOneLinePage) {
    const std::string failure = oauth_failure_response("Google login code was missing.");
    const std::string head =
        "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n";
    // This has to hold before the page is cut out below: substr would throw on an answer shorter
    // than the head.
    ASSERT_TRUE(failure.starts_with(head));
    const std::string page = failure.substr(head.size());
    EXPECT_TRUE(page.starts_with("<!doctype html><html lang='ko'>")) << page;
    EXPECT_NE(page.find("<title>Teroa</title>"), std::string::npos);
    EXPECT_NE(page.find("<meta name='viewport' content='width=device-width,initial-scale=1'>"),
              std::string::npos);
    EXPECT_NE(page.find("<main class='card'><div class='brand'>Teroa</div><div class='mark"),
              std::string::npos);
    EXPECT_NE(page.find("<h1>로그인 실패</h1><p>Google login code was missing.</p></main>"),
              std::string::npos);
    // The accent colour differs between the two pages, this one for failure and #3A78B8 for
    // success, so a mix-up of the styles would show.
    EXPECT_NE(page.find("#C4587A"), std::string::npos);
    // The hint to close the window and return to the app belongs to the success page alone.
    EXPECT_EQ(page.find("class='hint'"), std::string::npos);
    EXPECT_EQ(page.find('\n'), std::string::npos);
    // With no Content-Length, the closing of the connection marks the end of the page, as the
    // Connection: close header announces.
    EXPECT_EQ(failure.find("Content-Length"), std::string::npos);

    const std::string success = oauth_success_response();
    ASSERT_TRUE(success.starts_with(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n\r\n"));
    EXPECT_NE(success.find(
                  "<h1>로그인 완료</h1><p>로그인이 확인됐어요.</p><p class='hint'>이 창을 닫고 Teroa 앱으로 "
                  "돌아가세요.</p></main></body></html>"),
              std::string::npos);
    EXPECT_NE(success.find("#3A78B8"), std::string::npos);
    EXPECT_TRUE(success.ends_with("</html>"));
}

}  // namespace
}  // namespace teroa::signin
