/*
 * Runs the whole Google sign-in completion: a fake browser opens the address and calls back on the
 * loopback port, a scripted service exchanges the code, and the session is stored. The first tests
 * replace the store with a callback that records its input; the later ones use a real database in
 * a temporary folder and, at the end, the application's opener and window. The completions listen
 * on the same fixed port, so two of them must not overlap. The state 'st-9' has to agree in the
 * address, in the callback and in the call itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/time.h"
#include "platform/headless/headless_app.h"
#include "signin/oauth_completion.h"
#include "signin/session_store.h"
#include "signin/signin_commands.h"
#include "store/auth_session.h"
#include "store/local_db.h"
#include "store/schema.h"
#include "support/fake_browser.h"
#include "support/fake_http_service.h"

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

// Has its keys out of order and clientType set to WEB, so the tests can see that the stored copy
// is sorted and says TAURI while the caller's copy keeps WEB.
const std::string token_payload =
    R"({"tokenType":"Bearer","accessToken":"at-1","refreshToken":"rt-1","expiresAt":"2026-12-16T10:00:00Z",)"
    R"("refreshTokenExpiresAt":"2027-01-15T10:00:00Z","clientType":"WEB","user":{"name":"N","id":"u1"}})";

struct Completion {
    Result<json::Value> result = fail("not run");
    std::vector<std::string> stored;
    std::vector<std::string> answers;
    int focus_calls = 0;
};

// Runs one completion with a single browser visit to callback_target and gathers what it did. The
// callbacks refer to local variables of this function, so they must not be called after it
// returns.
Completion complete(FakeHttpService& service, const std::string& callback_target,
                    const Status& persist_outcome = ok_status()) {
    FakeBrowser browser(oauth_loopback_port,
                        {BrowserVisit{milliseconds(0), {browser_request(callback_target)}, false}});
    Completion out;
    std::atomic<int> focus_calls{0};
    CompletionServices services;
    services.shell = {[&](const std::string& url) { return browser.open(url); }, [&] { ++focus_calls; }};
    // The text is recorded before the outcome is returned, so a refusal by the store still leaves
    // one entry in stored.
    services.persist_session = [&](const std::string& text) {
        out.stored.push_back(text);
        return persist_outcome;
    };
    // Far above what a served request needs, so that a loaded machine changes no outcome.
    services.loopback = {milliseconds(30000), milliseconds(10000)};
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
    // Holds the clock at 10:20:00.123 UTC on 15 December 2026 until the end of the test, so
    // savedAt and savedAtMs have known values.
    const ScopedClock clock([] { return instant_from_unix_millis(1797330000123); });
    ::testing::internal::CaptureStderr();
    const Completion run = complete(service, "/auth/callback?code=4%2F0Ax&state=st-9");
    // Collected before the first ASSERT, which could otherwise leave the test with the stream
    // still captured.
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
    // The stored text is the payload with clientType replaced and savedAt and savedAtMs added;
    // both times stand for the same instant, 1797330000123 ms.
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
    // Once after the browser step and once more after the session is stored; a run that fails in
    // between stops at one.
    EXPECT_EQ(run.focus_calls, 2);
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_TRUE(run.answers[0].starts_with("HTTP/1.1 200 OK"));
}

// An old savedAt in the payload is overwritten. With 1797330000000 the milliseconds are 000 and
// the fraction is left out, and an empty payload still gets its three own members.
TEST(CompleteGoogleOauth, SavedAtHasNoFractionOnAWholeSecond) {
    json::Object payload;
    payload.emplace("savedAt", "old");
    EXPECT_EQ(stored_auth_session_text(payload, 1797330000000),
              R"({"clientType":"TAURI","savedAt":"2026-12-15T10:20:00+00:00","savedAtMs":1797330000000})");
    EXPECT_EQ(stored_auth_session_text({}, 0),
              R"({"clientType":"TAURI","savedAt":"1970-01-01T00:00:00+00:00","savedAtMs":0})");
}

// The browser gets its success page before the payload is checked, so a bad payload can no longer
// change that page. The array, string and number are valid data for the exchange and fail only
// when a session is to be made of them; nothing is stored.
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

// A fresh local store with the full schema in a temporary folder.
class LocalStore {
public:
    // mkdtemp writes the folder's final name over the X's, so the pattern has to be a modifiable
    // string. The schema is run before the connection moves into state_, which owns it from then
    // on.
    LocalStore() {
        std::string pattern = (std::filesystem::temp_directory_path() / "teroa-signin-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        auto path = store::resolve_local_db_path(Result<std::filesystem::path>(dir_ / "data"));
        auto connection = store::open_local_db_connection(*path);
        EXPECT_TRUE(store::run_schema(*connection).ok());
        state_ = std::make_unique<store::LocalDbState>(std::move(connection).value(), *path,
                                                       platform::DataProtection(dir_ / "config" / "key"));
    }
    // The database must be closed before its folder is removed, so state_ is reset first; left to
    // the member destructors it would go only afterwards. The error_code form reports a failed
    // removal instead of throwing.
    ~LocalStore() {
        state_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    store::LocalDbState& db() { return *state_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<store::LocalDbState> state_;
};

// Like complete(), but the session goes into the given store, and the time limits are left to the
// code under test. The shell's focus callback does nothing because these tests do not count it.
Result<json::Value> complete_with_store(FakeHttpService& service, store::LocalDbState& db,
                                        const std::string& data) {
    service.script_body(R"({"success":true,"data":)" + data + "}");
    FakeBrowser browser(
        oauth_loopback_port,
        {BrowserVisit{milliseconds(0), {browser_request("/auth/callback?code=c&state=st-9")}, false}});
    const LoopbackShell shell{[&](const std::string& url) { return browser.open(url); }, [] {}};
    auto result = complete_tauri_google_oauth(
        {service.base_url(), authorize_url, "st-9", std::string(oauth_loopback_redirect_uri)}, db, shell);
    (void)browser.answers();
    return result;
}

TEST(CompleteGoogleOauth, StoresTheSessionInTheLocalStore) {
    LocalStore local;
    FakeHttpService service;
    const ScopedClock clock([] { return instant_from_unix_millis(1797330000123); });
    const auto result = complete_with_store(service, local.db(), token_payload);
    ASSERT_TRUE(result.ok()) << result.error();
    const auto stored = store::read_tauri_auth_session(local.db());
    ASSERT_TRUE(stored.ok()) << stored.error();
    ASSERT_TRUE(stored->has_value());
    EXPECT_EQ((*stored)->saved_at, "2026-12-15T10:20:00.123+00:00");
    const auto session = json::parse((*stored)->session_json);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(*session->find("clientType"), json::Value("TAURI"));
    EXPECT_EQ(*session->find("savedAt"), json::Value("2026-12-15T10:20:00.123+00:00"));
    EXPECT_EQ(*session->find("savedAtMs"), json::Value(std::int64_t{1797330000123}));
    EXPECT_EQ(*session->find("accessToken"), json::Value("at-1"));

    // A later answer that lacks a token key is refused by the store, and the first row stays.
    FakeHttpService second;
    const auto refused = complete_with_store(
        second, local.db(),
        R"({"accessToken":"a2","refreshToken":"r2","expiresAt":"x","tokenType":"Bearer"})");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "auth session missing refreshTokenExpiresAt");
    FakeHttpService third;
    // A key with the wrong type counts as missing: expiresAt is the number 5 where text is
    // expected, and the error reads the same as for an absent key.
    const auto wrong_type = complete_with_store(
        third, local.db(),
        R"({"accessToken":"a2","refreshToken":"r2","expiresAt":5,"refreshTokenExpiresAt":"y","tokenType":"Bearer"})");
    ASSERT_FALSE(wrong_type.ok());
    EXPECT_EQ(wrong_type.error(), "auth session missing expiresAt");
    const auto kept = store::read_tauri_auth_session(local.db());
    ASSERT_TRUE(kept.ok() && kept->has_value());
    // The refused answers carried 'a2', so finding 'at-1' shows that neither replaced the row.
    EXPECT_NE((*kept)->session_json.find("\"at-1\""), std::string::npos);

    // From here on storing a session fails with 'db lock failed', so this step has to come after
    // the last read of the row.
    local.db().poison_for_test();
    FakeHttpService fourth;
    const auto locked = complete_with_store(fourth, local.db(), token_payload);
    ASSERT_FALSE(locked.ok());
    EXPECT_EQ(locked.error(), "db lock failed");
}

// The application's opener handing the address to the fake browser.
class BrowserOpener final : public platform::Opener {
public:
    // Keeps a reference, so the browser has to outlive the opener; in the test below it is
    // declared before the application and therefore destroyed after it.
    explicit BrowserOpener(FakeBrowser& browser) : browser_(browser) {}
    Status open_url(std::string_view url) override { return browser_.open(std::string(url)); }
    Status open_path(const std::filesystem::path&) override { return fail("not a browser"); }

private:
    FakeBrowser& browser_;
};

TEST(CompleteGoogleOauth, ThroughTheApplicationsOpenerAndMainWindow) {
    LocalStore local;
    FakeHttpService service;
    service.script_body(R"({"success":true,"data":)" + token_payload + "}");
    FakeBrowser browser(
        oauth_loopback_port,
        {BrowserVisit{milliseconds(0), {browser_request("/auth/callback?code=c&state=st-9")}, false}});
    platform::headless::HeadlessConfig config;
    config.opener = std::make_shared<BrowserOpener>(browser);
    platform::headless::HeadlessApp app(std::move(config));
    platform::WindowSpec main;
    main.label = "main";
    ASSERT_TRUE(app.create_window(main).ok());
    // Creating the window may leave operations of its own in the record; clearing it makes the
    // list below hold just those of the completion.
    app.clear_operations();

    const auto result = complete_tauri_google_oauth(
        {service.base_url(), authorize_url, "st-9", std::string(oauth_loopback_redirect_uri)}, local.db(),
        app);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(browser.opened_urls(), std::vector<std::string>{authorize_url});
    EXPECT_TRUE(browser.answers()[0].starts_with("HTTP/1.1 200 OK"));
    std::vector<std::string> names;
    for (const auto& operation : app.operations_on("main"))
        names.push_back(operation.name);
    // Bringing the window forward takes three steps in this order, and it happens twice in a
    // successful run, so six names are expected.
    EXPECT_EQ(names, (std::vector<std::string>{"unminimize", "show", "set_focus", "unminimize", "show",
                                               "set_focus"}));
    const auto stored = store::read_tauri_auth_session(local.db());
    ASSERT_TRUE(stored.ok() && stored->has_value());
}

}  // namespace
}  // namespace teroa::signin
