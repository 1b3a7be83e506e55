/*
 * Calls four sign-in commands by name on a headless application, with JSON text in and the reply
 * body out. The first test queues replies at a fake HTTP service and passes its base URL in as
 * apiBaseUrl, so the commands talk to it. The second sends input that must fail and compares the
 * whole error text. Each test calls start() before its first command.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell_fixture.h"
#include "support/fake_http_service.h"

// The sign-in commands as the pages reach them: through the channel, the table and the wrappers.
// Calls that would bind the loopback port live with the sign-in tests under their resource lock.
namespace teroa::app {
namespace {

using testing::ShellTest;

// The text must be valid JSON, because the parse result is dereferenced without a check.
json::Value args(const std::string& text) { return *json::parse(text); }

const std::string authorize_url =
    "https://accounts.google.com/o/oauth2/v2/"
    "auth?client_id=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback";

TEST_F(ShellTest, SigninServiceCallsAreRouted) {
    ASSERT_TRUE(start().ok());
    teroa::testing::FakeHttpService service;
    // Both replies are queued before the first call, in the order in which the two commands use
    // them up.
    service.script_body(R"({"success":true,"data":{"authorizeUrl":")" + authorize_url + R"("}})");
    service.script_body(R"({"success":true,"data":{"b":1,"a":2}})");
    const std::string base = service.base_url();

    platform::CallOutcome url =
        app().call("get_tauri_google_authorization_url",
                   args(R"({"input":{"apiBaseUrl":")" + base +
                        R"(","redirectUri":"http://127.0.0.1:3791/auth/callback","state":"s"}})"));
    ASSERT_TRUE(url.ok) << url.body;
    EXPECT_EQ(url.body, R"({"authorizeUrl":")" + authorize_url + R"("})");

    // Here the input is an array, read by position: base URL, code, redirect URI. The call above
    // names its fields instead.
    platform::CallOutcome exchange =
        app().call("callback_tauri_google_oauth",
                   args(R"({"input":[")" + base + R"(","the-code","http://127.0.0.1:3791/auth/callback"]})"));
    ASSERT_TRUE(exchange.ok) << exchange.body;
    // The success envelope is gone and the keys are sorted: the service sent b before a.
    EXPECT_EQ(exchange.body, R"({"a":2,"b":1})");
    // This must stop the test on a mismatch, since the next line indexes the second request.
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_NE(service.requests()[1].body.find(R"("code":"the-code")"), std::string::npos);
}

TEST_F(ShellTest, SigninArgumentsAndEarlyFailures) {
    ASSERT_TRUE(start().ok());
    struct Case {
        const char* name;
        const char* args;
        std::string body;
    };
    const std::string loopback_input =
        R"({"authorizeUrl":")" + authorize_url + R"(","redirectUri":"http://127.0.0.1:3792/auth/callback"})";
    // The first four fail while the input is read. The last has all its fields, but a base URL of
    // blanks and a slash counts as none.
    const Case cases[] = {
        {"get_tauri_google_authorization_url", "{}",
         "invalid args `input` for command `get_tauri_google_authorization_url`: command "
         "get_tauri_google_authorization_url missing required key input"},
        {"callback_tauri_google_oauth", R"({"input":{}})",
         "invalid args `input` for command `callback_tauri_google_oauth`: missing field `apiBaseUrl`"},
        {"start_tauri_google_oauth_loopback", R"({"input":{"redirectUri":"x"}})",
         "invalid args `input` for command `start_tauri_google_oauth_loopback`: missing field "
         "`authorizeUrl`"},
        {"complete_tauri_google_oauth", R"({"input":[1]})",
         "invalid args `input` for command `complete_tauri_google_oauth`: invalid type: integer `1`, "
         "expected a string"},
        {"callback_tauri_google_oauth", R"({"input":{"apiBaseUrl":" / ","code":"c","redirectUri":"r"}})",
         "Tauri API base URL is required"},
    };
    for (const Case& c : cases) {
        platform::CallOutcome outcome = app().call(c.name, args(c.args));
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_EQ(outcome.body, c.body) << c.name;
    }
    // The redirect is checked before anything is bound or opened.
    platform::CallOutcome loopback =
        app().call("start_tauri_google_oauth_loopback", args(R"({"input":)" + loopback_input + "}"));
    EXPECT_EQ(loopback.body, "Tauri OAuth loopback redirect URI is not allowed");
    platform::CallOutcome complete =
        app().call("complete_tauri_google_oauth",
                   args(R"({"input":{"apiBaseUrl":"https://api.example","authorizeUrl":")" + authorize_url +
                        R"(","redirectUri":"http://127.0.0.1:3792/auth/callback"}})"));
    EXPECT_EQ(complete.body, "Tauri OAuth loopback redirect URI is not allowed");
    // Read after both loopback calls, so it covers the two of them.
    EXPECT_TRUE(app().opened().empty());
}

}  // namespace
}  // namespace teroa::app
