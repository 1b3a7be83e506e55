#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "support/fake_browser.h"
#include "support/fake_http_service.h"
#include "core/json.h"
#include "core/time.h"
#include "signin/oauth_completion.h"

namespace teroa::signin {
namespace {

using std::chrono::milliseconds;
using testing::browser_request;
using testing::BrowserVisit;
using testing::FakeBrowser;
using testing::FakeHttpService;

const std::string authorize_url =
    "https://accounts.google.com/o/oauth2/v2/"
    "auth?client_id=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback"
    "&state=st-9";

const std::string token_payload =
    R"({"tokenType":"Bearer","accessToken":"at-1","refreshToken":"rt-1","expiresAt":"2026-12-16T10:00:00Z",)"
    R"("refreshTokenExpiresAt":"2027-01-15T10:00:00Z","clientType":"WEB","user":{"name":"N","id":"u1"}})";

struct Completion {
    Result<json::Value> result = fail("not run");
    std::vector<std::string> stored;
    std::vector<std::string> answers;
    int focus_calls = 0;
};

Completion complete(FakeHttpService& service, const std::string& callback_target,
                    const Status& persist_outcome = ok_status()) {
    FakeBrowser browser(oauth_loopback_port,
                        {BrowserVisit{milliseconds(0), {browser_request(callback_target)}, false}});
    Completion out;
    std::atomic<int> focus_calls{0};
    CompletionServices services;
    services.shell = {[&](const std::string& url) { return browser.open(url); }, [&] { ++focus_calls; }};
    services.persist_session = [&](const std::string& text) {
        out.stored.push_back(text);
        return persist_outcome;
    };
    services.loopback = {milliseconds(10), milliseconds(3000), milliseconds(300)};
    services.http = {milliseconds(2000), milliseconds(2000)};
    out.result = complete_tauri_google_oauth(
        {service.base_url(), authorize_url, "st-9", std::string(oauth_loopback_redirect_uri)}, services);
    out.answers = browser.answers();
    out.focus_calls = focus_calls;
    return out;
}

TEST(CompleteGoogleOauth, ExchangesTheCodeStoresTheSessionAndRepliesWithThePayload) {
    FakeHttpService service;
    service.script_body(R"({"success":true,"data":)" + token_payload + "}");
    const ScopedClock clock([] { return instant_from_unix_millis(1797330000123); });
    ::testing::internal::CaptureStderr();
    const Completion run = complete(service, "/auth/callback?code=4%2F0Ax&state=st-9");
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    // Nothing of the code or the tokens reaches the standard error stream.
    for (const char* secret : {"0Ax", "at-1", "rt-1", "st-9"})
        EXPECT_EQ(written.find(secret), std::string::npos) << secret;

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body,
              R"({"clientType":"TAURI","code":"4/0Ax","redirectUri":"http://127.0.0.1:3791/auth/callback"})");

    ASSERT_EQ(run.stored.size(), 1u);
    EXPECT_EQ(run.stored[0],
              R"({"accessToken":"at-1","clientType":"TAURI","expiresAt":"2026-12-16T10:00:00Z",)"
              R"("refreshToken":"rt-1","refreshTokenExpiresAt":"2027-01-15T10:00:00Z",)"
              R"("savedAt":"2026-12-15T10:20:00.123+00:00","savedAtMs":1797330000123,"tokenType":"Bearer",)"
              R"("user":{"id":"u1","name":"N"}})");
    // The pages get the service's object itself, its own clientType included.
    EXPECT_EQ(
        json::write(*run.result),
        R"({"accessToken":"at-1","clientType":"WEB","expiresAt":"2026-12-16T10:00:00Z","refreshToken":"rt-1",)"
        R"("refreshTokenExpiresAt":"2027-01-15T10:00:00Z","tokenType":"Bearer","user":{"id":"u1","name":"N"}})");
    EXPECT_EQ(run.focus_calls, 2);
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_TRUE(run.answers[0].starts_with("HTTP/1.1 200 OK"));
}

TEST(CompleteGoogleOauth, SavedAtHasNoFractionOnAWholeSecond) {
    json::Object payload;
    payload.emplace("savedAt", "old");
    EXPECT_EQ(stored_auth_session_text(payload, 1797330000000),
              R"({"clientType":"TAURI","savedAt":"2026-12-15T10:20:00+00:00","savedAtMs":1797330000000})");
    EXPECT_EQ(stored_auth_session_text({}, 0),
              R"({"clientType":"TAURI","savedAt":"1970-01-01T00:00:00+00:00","savedAtMs":0})");
}

TEST(CompleteGoogleOauth, PayloadThatIsNoObjectFailsAfterTheSuccessPage) {
    for (const std::string data : {R"([1,2])", R"("token")", "42"}) {
        FakeHttpService service;
        service.script_body(R"({"success":true,"data":)" + data + "}");
        const Completion run = complete(service, "/auth/callback?code=c&state=st-9");
        ASSERT_FALSE(run.result.ok()) << data;
        EXPECT_EQ(run.result.error(), "Tauri auth token response must be a JSON object");
        EXPECT_TRUE(run.stored.empty());
        ASSERT_EQ(run.answers.size(), 1u);
        EXPECT_TRUE(run.answers[0].starts_with("HTTP/1.1 200 OK"));
        EXPECT_EQ(run.focus_calls, 1);
    }
}

TEST(CompleteGoogleOauth, FailuresOfEachStepEndItWithTheirText) {
    {
        // The browser step fails: the service is never asked.
        FakeHttpService service;
        const Completion run = complete(service, "/auth/callback?code=c&state=forged");
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error(), "Tauri OAuth loopback state mismatch");
        EXPECT_TRUE(service.requests().empty());
        EXPECT_TRUE(run.stored.empty());
    }
    {
        FakeHttpService service;
        testing::ScriptedAnswer answer;
        answer.status = 400;
        answer.body =
            R"({"success":false,"error":{"code":"INVALID_GRANT","message":"Code used","traceId":"t7"}})";
        service.script(answer);
        const Completion run = complete(service, "/auth/callback?code=c&state=st-9");
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error(), "Code used [INVALID_GRANT, traceId=t7, HTTP 400 Bad Request]");
        EXPECT_TRUE(run.stored.empty());
    }
    {
        // The store's refusal comes back unchanged, and the window is not brought forward again.
        FakeHttpService service;
        service.script_body(R"({"success":true,"data":{"accessToken":"a"}})");
        const Completion run =
            complete(service, "/auth/callback?code=c&state=st-9", fail("auth session missing refreshToken"));
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error(), "auth session missing refreshToken");
        EXPECT_EQ(run.stored.size(), 1u);
        EXPECT_EQ(run.focus_calls, 1);
    }
}

}  // namespace
}  // namespace teroa::signin
