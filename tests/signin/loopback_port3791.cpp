/*
 * Runs the sign-in listener on its real loopback port, with a scripted browser in place of the
 * user's. Each test describes its connections as visits, passes them to run_loopback, and then
 * checks the result, the raw answers, the opened addresses and the number of focus calls. Some
 * tests also bind the port again to show that the listener let it go. The tests share one fixed
 * port, so they cannot run at the same time as each other.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "signin/oauth_loopback.h"
#include "support/fake_browser.h"

namespace teroa::signin {
namespace {

using std::chrono::milliseconds;
using testing::browser_request;
using testing::BrowserVisit;
using testing::FakeBrowser;

// The listener compares the redirect_uri in the authorize address with its own, so both constants
// carry it in encoded form. The state=s1 here matters too: it becomes the state a redirect must
// bring back when the input names none.
const std::string authorize_with_state =
    "https://accounts.google.com/o/oauth2/v2/"
    "auth?client_id=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback"
    "&state=s1&scope=openid";
const std::string authorize_without_state =
    "https://accounts.google.com/o/oauth2/v2/"
    "auth?client_id=c&redirect_uri=http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback";

// Limits far above what a served request needs, so that a loaded machine changes no outcome; the
// tests of the limits themselves set short ones.
const LoopbackTimings fast{milliseconds(30000), milliseconds(10000)};

// Builds a connection that sends one whole request in a single piece and keeps its side open
// afterwards, so the listener has to answer without waiting for the browser to close.
BrowserVisit visit(const std::string& target, milliseconds delay = milliseconds(0)) {
    return BrowserVisit{delay, {browser_request(target)}, false};
}

// Holds copies of what the browser and the shell saw, so a test can look at them after
// run_loopback has destroyed both.
struct LoopbackRun {
    // Starts as a failure, so a run that never assigned it could not pass for a successful login.
    Result<GoogleOauthLoopbackResult> result = fail("not run");
    // One entry per visit, in the order of the visits. An empty string means the connection ended
    // without receiving a byte.
    std::vector<std::string> answers;
    std::vector<std::string> opened;
    int focus_calls = 0;
};

// Performs one complete login attempt and returns only when the listener has finished. The visits
// play the user's browser, and open_failure makes the opener itself report an error, which is how
// the tests reach the path where no browser can be started.
LoopbackRun run_loopback(const TauriGoogleOauthLoopbackInput& input, std::vector<BrowserVisit> visits,
                         const LoopbackTimings& timings = fast,
                         std::optional<std::string> open_failure = std::nullopt) {
    FakeBrowser browser(oauth_loopback_port, std::move(visits));
    if (open_failure) browser.fail_open_with(*open_failure);
    std::atomic<int> focus_calls{0};
    // Both callbacks capture by reference, so browser and focus_calls have to outlive the call
    // below. That is why they are declared first.
    LoopbackShell shell{[&](const std::string& url) { return browser.open(url); }, [&] { ++focus_calls; }};
    LoopbackRun run;
    run.result = start_tauri_google_oauth_loopback(input, shell, timings);
    // The observations are collected after the listener returns, since the answers and the focus
    // count are not final before that.
    run.answers = browser.answers();
    run.opened = browser.opened_urls();
    run.focus_calls = focus_calls;
    return run;
}

// An answer without a line break comes back whole, because find gives npos and substr then takes
// everything. An empty answer therefore gives an empty status line instead of an exception.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Tells whether a new listener could take the port now, by binding and listening on it for a
// moment. The probe closes its own socket before returning, so it does not disturb the next run.
bool port_is_free() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR is set because connections served a moment ago may linger in TIME_WAIT, which
    // would make a plain bind fail although no one is listening. On Linux a socket that still
    // listens makes the bind fail all the same.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(oauth_loopback_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free =
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

TEST(OauthLoopback, AnswersTheRedirectAndHandsBackCodeAndState) {
    // The code goes through form decoding on its way out: %2F becomes a slash and the plus sign a
    // space, so "4%2F0Abc+d" is handed back as "4/0Abc d". The extra scope parameter is ignored.
    const LoopbackRun run =
        run_loopback({authorize_with_state, "s1", std::string(oauth_loopback_redirect_uri)},
                     {visit("/auth/callback?code=4%2F0Abc+d&state=s1&scope=email")});
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_EQ(run.result->code, "4/0Abc d");
    EXPECT_EQ(run.result->state, "s1");
    ASSERT_EQ(run.opened, std::vector<std::string>{authorize_with_state});
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(status_line(run.answers[0]), "HTTP/1.1 200 OK");
    EXPECT_NE(run.answers[0].find("로그인이 확인됐어요."), std::string::npos);
    // Checking the end of the page shows that it arrived whole and was not cut off when the
    // connection closed.
    EXPECT_TRUE(run.answers[0].ends_with("</html>"));
    EXPECT_EQ(run.focus_calls, 1);
    EXPECT_TRUE(port_is_free());
}

TEST(OauthLoopback, RejectedRedirectsGetTheFailurePage) {
    struct Case {
        std::string target;
        std::optional<std::string> expected_state;
        std::string error;
        std::string page_message;
    };
    // The order of the checks shows in the second row: it carries a code and the right state, yet
    // the error parameter decides. A state that is absent fails in the same way as one that
    // differs.
    const Case cases[] = {
        {"/favicon.ico", "s1", "Tauri OAuth loopback received an invalid callback path",
         "Invalid Teroa login callback path."},
        {"/auth/callback?error=access_denied&code=abc&state=s1", "s1",
         "Google OAuth returned an error: access_denied", "Google login was not completed."},
        {"/auth/callback?code=abc&state=other", "s1", "Tauri OAuth loopback state mismatch",
         "Login state did not match the Teroa app request."},
        {"/auth/callback?code=abc", "s1", "Tauri OAuth loopback state mismatch",
         "Login state did not match the Teroa app request."},
        {"/auth/callback?state=s1", "s1", "Tauri OAuth loopback callback did not include code",
         "Google login code was missing."},
    };
    // Every rejected request ends its run: one visit gives one answer and an error, and the
    // listener does not go on waiting for a better redirect. The window is not focused either,
    // unlike after a success.
    for (const Case& c : cases) {
        const LoopbackRun run =
            run_loopback({authorize_with_state, c.expected_state, std::string(oauth_loopback_redirect_uri)},
                         {visit(c.target)});
        ASSERT_FALSE(run.result.ok()) << c.target;
        EXPECT_EQ(run.result.error(), c.error) << c.target;
        ASSERT_EQ(run.answers.size(), 1u);
        EXPECT_EQ(status_line(run.answers[0]), "HTTP/1.1 400 Bad Request") << c.target;
        EXPECT_NE(run.answers[0].find("<p>" + c.page_message + "</p>"), std::string::npos) << c.target;
        EXPECT_EQ(run.focus_calls, 0);
    }
}

TEST(OauthLoopback, AuthorizeStateIsRequiredEvenWithoutAnExpectedState) {
    const std::string redirect(oauth_loopback_redirect_uri);
    // No expected state is passed, so the one inside the authorize address takes its place. It is
    // s1 there, which is why s2 and a missing state are both refused below and only s1 passes.
    const LoopbackRun mismatch = run_loopback({authorize_with_state, std::nullopt, redirect},
                                              {visit("/auth/callback?code=a&state=s2")});
    ASSERT_FALSE(mismatch.result.ok());
    EXPECT_EQ(mismatch.result.error(), "Tauri OAuth loopback state mismatch");

    const LoopbackRun missing =
        run_loopback({authorize_with_state, std::nullopt, redirect}, {visit("/auth/callback?code=a")});
    ASSERT_FALSE(missing.result.ok());
    EXPECT_EQ(missing.result.error(), "Tauri OAuth loopback state mismatch");

    const LoopbackRun matching = run_loopback({authorize_with_state, std::nullopt, redirect},
                                              {visit("/auth/callback?code=a&state=s1")});
    ASSERT_TRUE(matching.result.ok()) << matching.result.error();
    EXPECT_EQ(matching.result->state, "s1");

    // With neither an expected state nor one in the authorize address, any state or none passes.
    const LoopbackRun any = run_loopback({authorize_without_state, std::nullopt, redirect},
                                         {visit("/auth/callback?code=a&state=zz")});
    ASSERT_TRUE(any.result.ok()) << any.result.error();
    EXPECT_EQ(any.result->state, "zz");
    const LoopbackRun none =
        run_loopback({authorize_without_state, std::nullopt, redirect}, {visit("/auth/callback?code=a")});
    ASSERT_TRUE(none.result.ok()) << none.result.error();
    EXPECT_EQ(none.result->state, std::nullopt);
}

TEST(OauthLoopback, IdlePreConnectionIsDroppedAndTheRealRequestServed) {
    // The first visit connects and says nothing, as browsers do when they open a connection ahead
    // of need; the request follows 50 ms later on a second one. The silent connection gets no
    // page, so its answer is empty.
    const LoopbackRun run = run_loopback(
        {authorize_without_state, std::nullopt, std::string(oauth_loopback_redirect_uri)},
        {BrowserVisit{milliseconds(0), {}, false}, visit("/auth/callback?code=c1", milliseconds(50))});
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_EQ(run.result->code, "c1");
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.answers[0], "");
    EXPECT_EQ(status_line(run.answers[1]), "HTTP/1.1 200 OK");
}

TEST(OauthLoopback, TenIdleConnectionsDoNotHoldUpTheRealRequest) {
    // Each idle connection may wait out the whole limit: only a listener that watches all of them at
    // once can answer the real request before the overall limit ends the wait.
    const LoopbackTimings patient{milliseconds(20000), milliseconds(20000)};
    // Taken one after another, ten silent connections could cost 10 times 20 seconds, far beyond
    // the 20 seconds allowed for the whole wait.
    std::vector<BrowserVisit> visits(10, BrowserVisit{milliseconds(0), {}, false});
    BrowserVisit real = visit("/auth/callback?code=c1");
    // The idle connections have to be there first. If the real request reached the listener before
    // them, they would not be in its way and the test would prove nothing.
    real.after_earlier_connections = true;
    visits.push_back(real);
    const LoopbackRun run = run_loopback(
        {authorize_without_state, std::nullopt, std::string(oauth_loopback_redirect_uri)}, visits, patient);
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_EQ(run.result->code, "c1");
    ASSERT_EQ(run.answers.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(run.answers[i], "") << i;
    EXPECT_EQ(status_line(run.answers[10]), "HTTP/1.1 200 OK");
    EXPECT_EQ(run.focus_calls, 1);
}

TEST(OauthLoopback, TheFirstWholeRequestAmongSeveralConnectionsIsServed) {
    // The first connection sends only part of its head and then waits; the second sends a whole one.
    BrowserVisit partial{milliseconds(0), {"GET /auth/callback?code=first"}, false};
    BrowserVisit whole = visit("/auth/callback?code=second");
    whole.after_earlier_connections = true;
    // The partial head would count as a valid request if it were judged now, since a cut request
    // line with a code is accepted once its sender stops. Getting "second" below shows that a
    // complete head wins over an older unfinished one.
    const LoopbackRun run = run_loopback(
        {authorize_without_state, std::nullopt, std::string(oauth_loopback_redirect_uri)}, {partial, whole});
    ASSERT_TRUE(run.result.ok()) << run.result.error();
    EXPECT_EQ(run.result->code, "second");
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.answers[0], "");
    EXPECT_EQ(status_line(run.answers[1]), "HTTP/1.1 200 OK");
}

TEST(OauthLoopback, ConnectionClosedWithoutARequestGetsTheGenericPage) {
    // A closed connection is not the same as a silent one. End of stream with no bytes is judged
    // as an empty request line and ends the run with an error, whereas a connection that stays
    // open and quiet is only dropped.
    const LoopbackRun run =
        run_loopback({authorize_without_state, std::nullopt, std::string(oauth_loopback_redirect_uri)},
                     {BrowserVisit{milliseconds(0), {}, true}});
    ASSERT_FALSE(run.result.ok());
    EXPECT_EQ(run.result.error(), "Tauri OAuth loopback received an invalid request");
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(status_line(run.answers[0]), "HTTP/1.1 400 Bad Request");
    EXPECT_NE(run.answers[0].find("<p>Teroa login callback could not be processed.</p>"), std::string::npos);
}

TEST(OauthLoopback, TheRequestHeadIsReadWholeUpTo8192Bytes) {
    const std::string redirect(oauth_loopback_redirect_uri);
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string code;
        std::optional<std::string> state;
    };
    // Each row would give a wrong result if the listener parsed after the first piece. In the
    // first one, "code=ab" alone would yield "ab" and no state; reading on to the empty line gives
    // "abc" and "s1". The last row shows that two bare line feeds end a head as well.
    const Case cases[] = {
        {"request line split in the query",
         {"GET /auth/callback?code=ab", "c&state=s1 HTTP/1.1\r\nHost: x\r\n\r\n"},
         "abc",
         "s1"},
        {"request line split in the path",
         {"GET /auth/cal", "lback?code=p2 HTTP/1.1\r\n\r\n"},
         "p2",
         std::nullopt},
        {"split before the empty line",
         {"GET /auth/callback?code=c3 HTTP/1.1\r\nHost: x\r\n", "Accept: */*\r\n", "\r\n"},
         "c3",
         std::nullopt},
        {"line feeds alone", {"GET /auth/callback?code=c4", "&state=z HTTP/1.1\nHost: x\n\n"}, "c4", "z"},
    };
    for (const Case& c : cases) {
        const LoopbackRun run = run_loopback({authorize_without_state, std::nullopt, redirect},
                                             {BrowserVisit{milliseconds(0), c.pieces, false}});
        ASSERT_TRUE(run.result.ok()) << c.what << ": " << run.result.error();
        EXPECT_EQ(run.result->code, c.code) << c.what;
        EXPECT_EQ(run.result->state, c.state) << c.what;
        ASSERT_EQ(run.answers.size(), 1u);
        EXPECT_EQ(status_line(run.answers[0]), "HTTP/1.1 200 OK") << c.what;
    }

    // A longer head is cut at 8192 bytes and parsed as cut.
    const std::string target = "/auth/callback?code=" + std::string(9000, 'a');
    const LoopbackRun long_line =
        run_loopback({authorize_without_state, std::nullopt, redirect}, {visit(target)});
    ASSERT_TRUE(long_line.result.ok()) << long_line.result.error();
    // The text before the code is 24 bytes long, so 8192 - 24 = 8168 of the 9000 letters are left.
    // The cut also removes the HTTP version, and the request is still accepted.
    EXPECT_EQ(long_line.result->code.size(), 8192u - std::string("GET /auth/callback?code=").size());
}

TEST(OauthLoopback, AnUnfinishedHeadIsJudgedByWhatCame) {
    const std::string redirect(oauth_loopback_redirect_uri);
    // The browser finishes its side after part of a head.
    const LoopbackRun finished =
        run_loopback({authorize_without_state, std::nullopt, redirect},
                     {BrowserVisit{milliseconds(0), {"GET /auth/callback?code=f1"}, true}});
    // The request line has neither a version nor a line end, but its target is complete enough to
    // parse, so the end of the stream counts as the end of the head.
    ASSERT_TRUE(finished.result.ok()) << finished.result.error();
    EXPECT_EQ(finished.result->code, "f1");

    // The browser stops sending: the read limit ends the wait for the rest.
    const LoopbackTimings short_read{milliseconds(30000), milliseconds(200)};
    // Only the read limit is short here, 200 ms against 30 seconds for the whole wait. The error
    // is therefore about the path that did arrive, not a timeout.
    const LoopbackRun stalled = run_loopback(
        {authorize_without_state, std::nullopt, redirect},
        {BrowserVisit{milliseconds(0), {"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n"}, false}}, short_read);
    ASSERT_FALSE(stalled.result.ok());
    EXPECT_EQ(stalled.result.error(), "Tauri OAuth loopback received an invalid callback path");
    ASSERT_EQ(stalled.answers.size(), 1u);
    EXPECT_EQ(status_line(stalled.answers[0]), "HTTP/1.1 400 Bad Request");
}

TEST(OauthLoopback, TimesOutAndFreesThePort) {
    // The read limit of 100 ms is shorter than the whole wait of 200 ms, so a silent connection
    // can run out of time while the listener is still waiting for another one.
    const LoopbackTimings short_wait{milliseconds(200), milliseconds(100)};
    const std::string redirect(oauth_loopback_redirect_uri);
    const LoopbackRun nobody =
        run_loopback({authorize_without_state, std::nullopt, redirect}, {}, short_wait);
    ASSERT_FALSE(nobody.result.ok());
    EXPECT_EQ(nobody.result.error(), "Tauri OAuth loopback timed out");
    EXPECT_TRUE(port_is_free());

    // A connection that never speaks does not end the wait early, and does not win it either.
    const LoopbackRun silent = run_loopback({authorize_without_state, std::nullopt, redirect},
                                            {BrowserVisit{milliseconds(0), {}, false}}, short_wait);
    ASSERT_FALSE(silent.result.ok());
    EXPECT_EQ(silent.result.error(), "Tauri OAuth loopback timed out");
    // The silent connection is closed without a page, even though the run itself fails.
    EXPECT_EQ(silent.answers, std::vector<std::string>{""});
}

TEST(OauthLoopback, FailsBeforeTheBrowserOpensOnBadInput) {
    struct Case {
        TauriGoogleOauthLoopbackInput input;
        std::string error;
    };
    const Case cases[] = {
        {{authorize_without_state, std::nullopt, "http://127.0.0.1:3791/auth/callback/"},
         "Tauri OAuth loopback redirect URI is not allowed"},
        {{authorize_without_state, std::nullopt, "http://localhost:3791/auth/callback"},
         "Tauri OAuth loopback redirect URI is not allowed"},
        {{"https://evil.example/?redirect_uri=x", std::nullopt, std::string(oauth_loopback_redirect_uri)},
         "Google authorize URL must target accounts.google.com OAuth"},
        {{"https://accounts.google.com/o/oauth2/v2/auth?redirect_uri=http%3A%2F%2F127.0.0.1%3A3791%2Fother",
          std::nullopt, std::string(oauth_loopback_redirect_uri)},
         "Google authorize redirect_uri does not match the loopback listener"},
    };
    for (const Case& c : cases) {
        const LoopbackRun run = run_loopback(c.input, {});
        ASSERT_FALSE(run.result.ok());
        EXPECT_EQ(run.result.error(), c.error);
        EXPECT_TRUE(run.opened.empty());
    }
}

TEST(OauthLoopback, BindAndOpenerFailures) {
    const std::string redirect(oauth_loopback_redirect_uri);
    {
        // This socket plays another program that already listens on the port. It has to stay open
        // for the whole run, and it is closed before the checks so that a failed ASSERT does not
        // leave the port taken for later tests.
        const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(oauth_loopback_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(holder, 1), 0);
        const LoopbackRun taken = run_loopback({authorize_without_state, std::nullopt, redirect}, {});
        ::close(holder);
        ASSERT_FALSE(taken.result.ok());
        // Error number 98 is EADDRINUSE on Linux, so this exact text holds only there.
        EXPECT_EQ(taken.result.error(),
                  "could not bind Tauri OAuth loopback listener: Address already in use (os error 98)");
        EXPECT_TRUE(taken.opened.empty());
    }
    // The opener fails after the listener has bound the port. Its message comes back unchanged,
    // and the port must be free again even though no connection was ever accepted.
    const LoopbackRun no_browser =
        run_loopback({authorize_without_state, std::nullopt, redirect}, {}, fast, "no default browser");
    ASSERT_FALSE(no_browser.result.ok());
    EXPECT_EQ(no_browser.result.error(), "no default browser");
    EXPECT_TRUE(port_is_free());
}

}  // namespace
}  // namespace teroa::signin
