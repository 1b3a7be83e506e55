/*
 * Runs the sign-in service client against a scripted local HTTP server and compares its replies,
 * error texts and requests word for word. The request tests first script the answers in the order
 * they will be asked for, then call the client with the server's base URL, and last look at what
 * came back and what arrived. Fetching the Google address and exchanging the code treat the base
 * URL and the envelope alike, but differ in the redirects they follow.
 */
#include "signin/auth_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/json.h"
#include "signin/http_client.h"
#include "support/fake_http_service.h"

namespace teroa::signin {
namespace {

using std::chrono::milliseconds;
using testing::FakeHttpService;
using testing::ScriptedAnswer;

constexpr const char* loopback = "http://127.0.0.1:3791/auth/callback";
// The same address as it must appear inside a query, with ':' written as %3A and '/' as %2F. The
// two constants have to change together, since requests are expected to carry the encoded form of
// the plain one.
constexpr const char* encoded_loopback = "http%3A%2F%2F127.0.0.1%3A3791%2Fauth%2Fcallback";
const std::string good_authorize_url =
    std::string("https://accounts.google.com/o/oauth2/v2/auth?client_id=c&redirect_uri=") + encoded_loopback +
    "&state=s";

const std::string scheme_text = "Tauri API base URL must be HTTPS or a local development URL";
const std::string required_text = "Tauri API base URL is required";

TEST(NormalizeApiBaseUrl, CaseTable) {
    struct Case {
        std::string input;
        std::string result;  // the address, or the error text
        bool ok;
    };
    const Case cases[] = {
        {"  https://api.example.com///  ", "https://api.example.com", true},
        {"\xE3\x80\x80https://api.example.com/v1/\xC2\xA0", "https://api.example.com/v1", true},
        {"https://", scheme_text, false},
        {"///", required_text, false},
        {"", required_text, false},
        {" \t\n", required_text, false},
        {"http://localhost:3000", "http://localhost:3000", true},
        {"http://localhost:3000/", "http://localhost:3000", true},
        {"http://127.0.0.1:8080/base/", "http://127.0.0.1:8080/base", true},
        {"http://localhost", scheme_text, false},
        {"http://localhost/", scheme_text, false},
        {"http://127.0.0.1", scheme_text, false},
        {"http://127.0.0.1/api", scheme_text, false},
        {"HTTPS://api.example.com", scheme_text, false},
        {"HTTP://localhost:3000", scheme_text, false},
        {"http://api.example.com", scheme_text, false},
        {"ftp://api.example.com", scheme_text, false},
        // The host must really be this machine, whatever the text begins with.
        {"http://127.0.0.1:1@evil.example", scheme_text, false},
        {"http://localhost:80@evil.example/", scheme_text, false},
        {"http://localhost:abc", scheme_text, false},
        {"http://127.0.0.1:/x", scheme_text, false},
    };
    for (const Case& c : cases) {
        const Result<std::string> normalized = normalize_api_base_url(c.input);
        if (c.ok) {
            // An ASSERT leaves the test when it fails, so the value is read only from a result
            // that has one. The streamed text is evaluated only on failure, which keeps error()
            // from being called on a success.
            ASSERT_TRUE(normalized.ok()) << c.input << ": " << normalized.error();
            EXPECT_EQ(*normalized, c.result) << c.input;
        } else {
            ASSERT_FALSE(normalized.ok()) << c.input;
            EXPECT_EQ(normalized.error(), c.result) << c.input;
        }
    }
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
    EXPECT_EQ(http_status_text(200), "200 OK");
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

// The address goes through json::write, which adds the quotes and escapes, so a caller passes it
// plain. The additional member 'extra' checks on the way that unknown payload fields do not upset
// the client.
std::string envelope_with_authorize_url(const std::string& url) {
    return R"({"success":true,"data":{"authorizeUrl":)" + json::write(json::Value(url)) + R"(,"extra":1}})";
}

TEST(AuthorizationUrl, SendsTheQueryAndRepliesWithTheCheckedAddress) {
    FakeHttpService service;
    service.script_body(envelope_with_authorize_url(good_authorize_url));
    const auto reply =
        get_tauri_google_authorization_url({"  " + service.base_url() + "///  ", loopback, "s 1/&"});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->authorize_url, good_authorize_url);
    EXPECT_EQ(record::encode(*reply),
              R"({"authorizeUrl":)" + json::write(json::Value(good_authorize_url)) + "}");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The query uses form encoding: in 's 1/&' the space becomes '+', the slash %2F and the
    // ampersand %26, giving 's+1%2F%26'. An unescaped '&' would cut the state short and start
    // another parameter.
    EXPECT_EQ(requests[0].request_line,
              std::string("GET /api/auth/google/authorize?clientType=TAURI&redirectUri=") + encoded_loopback +
                  "&state=s+1%2F%26 HTTP/1.1");
    EXPECT_FALSE(requests[0].header("Content-Type"));
    EXPECT_EQ(requests[0].body, "");
}

// An empty string and no value are different states: the first sends 'state=' with nothing after
// it, the second leaves the parameter out. Two answers are scripted because both calls go to the
// same service.
TEST(AuthorizationUrl, EmptyStateIsSentAndAbsentStateIsNot) {
    FakeHttpService service;
    service.script_body(envelope_with_authorize_url(good_authorize_url));
    service.script_body(envelope_with_authorize_url(good_authorize_url));
    ASSERT_TRUE(get_tauri_google_authorization_url({service.base_url(), loopback, ""}).ok());
    ASSERT_TRUE(get_tauri_google_authorization_url({service.base_url(), loopback, std::nullopt}).ok());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string start =
        std::string("GET /api/auth/google/authorize?clientType=TAURI&redirectUri=") + encoded_loopback;
    EXPECT_EQ(requests[0].request_line, start + "&state= HTTP/1.1");
    EXPECT_EQ(requests[1].request_line, start + " HTTP/1.1");
}

TEST(AuthorizationUrl, AddressIsCheckedAgainstTheGivenRedirect) {
    struct Case {
        std::string body;
        std::string redirect;
        std::string error;
    };
    // The columns count characters from 1. In the body with 'url', 23 characters come before the
    // payload and the payload takes 11, so the missing field is noticed at its closing brace,
    // column 34. A wrong type is reported where the value ends, column 40, and a repeated field at
    // the closing quote of its second name, column 57.
    const Case cases[] = {
        {envelope_with_authorize_url("https://evil.example/o/oauth2/v2/auth?redirect_uri=x"), loopback,
         "Google authorize URL must target accounts.google.com OAuth"},
        {envelope_with_authorize_url(good_authorize_url), "http://127.0.0.1:9999/auth/callback",
         "Google authorize redirect_uri does not match the loopback listener"},
        {envelope_with_authorize_url(good_authorize_url + " "), loopback,
         "Google authorize URL must not contain whitespace"},
        {R"({"success":true,"data":{"url":"x"}})", loopback,
         "Tauri auth API returned invalid JSON: missing field `authorizeUrl` at line 1 column 34"},
        {R"({"success":true,"data":{"authorizeUrl":5}})", loopback,
         "Tauri auth API returned invalid JSON: invalid type: integer `5`, expected a string at line 1 "
         "column 40"},
        // The payload's fields are read with the envelope: one given twice makes the body invalid.
        {R"({"success":true,"data":{"authorizeUrl":"x","authorizeUrl":"y"}})", loopback,
         "Tauri auth API returned invalid JSON: duplicate field `authorizeUrl` at line 1 column 57"},
    };
    for (const Case& c : cases) {
        FakeHttpService service;
        service.script_body(c.body);
        const auto reply = get_tauri_google_authorization_url({service.base_url(), c.redirect, std::nullopt});
        ASSERT_FALSE(reply.ok()) << c.body;
        EXPECT_EQ(reply.error(), c.error) << c.body;
    }
    // A redirect other than the loopback one is fine when it is the one asked for.
    FakeHttpService service;
    const std::string other = "https://accounts.google.com/o/oauth2/v2/auth?redirect_uri=urn%3Aother";
    service.script_body(envelope_with_authorize_url(other));
    const auto reply = get_tauri_google_authorization_url({service.base_url(), "urn:other", std::nullopt});
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(reply->authorize_url, other);
}

TEST(CodeExchange, PostsTheCodeAsCompactJson) {
    FakeHttpService service;
    service.script_body(R"({"success":true,"data":{"accessToken":"a"}})");
    const auto payload = callback_tauri_google_oauth({service.base_url() + "/", "4/0A\"b", loopback});
    ASSERT_TRUE(payload.ok()) << payload.error();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "POST /api/auth/google/callback HTTP/1.1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].header("Expect"));
    EXPECT_EQ(
        requests[0].body,
        R"({"clientType":"TAURI","code":"4/0A\"b","redirectUri":"http://127.0.0.1:3791/auth/callback"})");
}

TEST(CodeExchange, EnvelopeCaseTable) {
    struct Case {
        long status;
        std::string body;
        std::string result;  // the payload as JSON text, or the error text
        bool ok;
    };
    const std::string invalid = "Tauri auth API returned invalid JSON: ";
    // Parsing comes before the status: an HTML page sent with 500 is reported as invalid JSON, not
    // as a failed request. When the call failed, the error's message is preferred to the bare
    // status, with UNKNOWN and no-trace filling in for an absent code or trace id. Status 503
    // fails even when success is true, and null or absent data is an error as well. Inside the
    // payload a repeated key is allowed and the last value wins, so 'b' ends as 3.
    const Case cases[] = {
        {200, R"({"success":true,"data":{"b":1,"a":[2],"b":3}})", R"({"a":[2],"b":3})", true},
        {201, R"({"success":true,"data":"token"})", R"("token")", true},
        {200, R"({"success":true,"data":[1,"x"]})", R"([1,"x"])", true},
        {200, R"({"success":true,"data":false})", "false", true},
        {299, R"({"success":true,"data":0,"error":{"message":"ignored"}})", "0", true},
        {200, "{\"success\":true,\"data\":\"\xFF\"} \r\n\t", "\"\xEF\xBF\xBD\"", true},
        {200, R"({"success":true,"data":null})", "Tauri auth API returned no data", false},
        {200, R"({"success":true})", "Tauri auth API returned no data", false},
        {200, R"({"success":false,"error":{"message":"Bad code"}})",
         "Bad code [UNKNOWN, traceId=no-trace, HTTP 200 OK]", false},
        {401,
         R"({"success":false,"data":{"x":1},"error":{"code":"AUTH_INVALID","message":"Expired","traceId":"t-1"}})",
         "Expired [AUTH_INVALID, traceId=t-1, HTTP 401 Unauthorized]", false},
        {503, R"({"success":true,"data":{"x":1}})",
         "Tauri auth API request failed with HTTP 503 Service Unavailable", false},
        {404, R"({"success":false})", "Tauri auth API request failed with HTTP 404 Not Found", false},
        {599, R"({"success":false,"error":null})",
         "Tauri auth API request failed with HTTP 599 <unknown status code>", false},
        {500, "", invalid + "EOF while parsing a value at line 1 column 0", false},
        {500, "<html>oops</html>", invalid + "expected value at line 1 column 1", false},
        {200, R"({"success":true,"data":1} {"success":true})",
         invalid + "trailing characters at line 1 column 27", false},
        {200, "\xEF\xBB\xBF{\"success\":true,\"data\":1}", invalid + "expected value at line 1 column 1",
         false},
        {200, R"({"success":"true","data":1})",
         invalid + "invalid type: string \"true\", expected a boolean at line 1 column 17", false},
        {200, R"({"data":1})", invalid + "missing field `success` at line 1 column 10", false},
        {400, R"({"success":false,"error":{"code":"X"}})",
         invalid + "missing field `message` at line 1 column 37", false},
        {200, R"("just text")",
         invalid + "invalid type: string \"just text\", expected struct ApiEnvelope at line 1 column 11",
         false},
        // A field of the envelope given twice makes the body invalid, whichever value would win.
        {200, R"({"success":false,"success":true,"data":{"x":1}})",
         invalid + "duplicate field `success` at line 1 column 26", false},
        {200, R"({"success":true,"data":1,"data":2})", invalid + "duplicate field `data` at line 1 column 31",
         false},
        {200, R"({"success":true,"error":null,"error":null,"data":1})",
         invalid + "duplicate field `error` at line 1 column 36", false},
        {400, R"({"success":false,"error":{"message":"a","message":"b"}})",
         invalid + "duplicate field `message` at line 1 column 49", false},
        // Keys that name no field are passed over, repeated or not.
        {200, R"({"success":true,"note":1,"data":7,"note":2})", "7", true},
    };
    for (const Case& c : cases) {
        FakeHttpService service;
        ScriptedAnswer answer;
        answer.status = c.status;
        answer.body = c.body;
        service.script(answer);
        const auto payload = callback_tauri_google_oauth({service.base_url(), "code", loopback});
        if (c.ok) {
            ASSERT_TRUE(payload.ok()) << c.body << ": " << payload.error();
            // Writing the payload back gives compact text with sorted keys, so the expected text
            // has 'a' before 'b' although the service sent them the other way round. A raw 0xFF
            // byte comes back as U+FFFD, the replacement character.
            EXPECT_EQ(json::write(*payload), c.result) << c.body;
        } else {
            ASSERT_FALSE(payload.ok()) << c.body;
            EXPECT_EQ(payload.error(), c.result) << c.status << " " << c.body;
        }
    }
}

// Finds a port on which nothing listens: binding with sin_port left at 0 lets the system pick one,
// the number is read back, and the socket is closed again. The port is not reserved afterwards, so
// it should be used at once.
uint16_t unused_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(CodeExchange, TransportFailuresNameTheKindAndTheAddress) {
    const HttpLimits limits{milliseconds(200), milliseconds(200)};
    const std::string ok_body = R"({"success":true,"data":1})";
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string kind;
    };
    // The answer's fields go by position: status, body, headers, the wait before the answer, the
    // wait before the body, then the flags for dropping the connection and for breaking off the
    // body. Without headers the failure is a sending error, after them a decoding error.
    std::vector<Case> cases;
    cases.push_back({"no answer in time",
                     ScriptedAnswer{200, ok_body, {}, milliseconds(600), {}, false, false},
                     "error sending request"});
    cases.push_back({"dropped before answering", ScriptedAnswer{200, ok_body, {}, {}, {}, true, false},
                     "error sending request"});
    cases.push_back({"body too slow", ScriptedAnswer{200, ok_body, {}, {}, milliseconds(600), false, false},
                     "error decoding response body"});
    cases.push_back({"body broken off", ScriptedAnswer{200, ok_body, {}, {}, {}, false, true},
                     "error decoding response body"});
    for (const Case& c : cases) {
        FakeHttpService service;
        service.script(c.answer);
        const auto payload = callback_tauri_google_oauth({service.base_url(), "code", loopback}, limits);
        ASSERT_FALSE(payload.ok()) << c.name;
        EXPECT_EQ(payload.error(), c.kind + " for url (" + service.base_url() + "/api/auth/google/callback)")
            << c.name;
    }

    const std::string refused = "http://127.0.0.1:" + std::to_string(unused_port());
    const auto payload = callback_tauri_google_oauth({refused, "code", loopback}, limits);
    ASSERT_FALSE(payload.ok());
    EXPECT_EQ(payload.error(), "error sending request for url (" + refused + "/api/auth/google/callback)");

    // The blank is inside the host, so trimming leaves it and the HTTPS check lets it through. It
    // fails only when the request is built, and that text names no address.
    const auto malformed = callback_tauri_google_oauth({"https://exa mple.com", "code", loopback}, limits);
    ASSERT_FALSE(malformed.ok());
    EXPECT_EQ(malformed.error(), "builder error");
}

TEST(CodeExchange, EachLimitCoversItsOwnPhase) {
    // 250 ms for the headers and 250 ms more for the body: together longer than either limit.
    FakeHttpService service;
    service.script(ScriptedAnswer{
        200, R"({"success":true,"data":7})", {}, milliseconds(250), milliseconds(250), false, false});
    // A single limit of 400 ms over the whole exchange would stop it before the 500 ms are over,
    // whereas 250 ms fits within each limit taken by itself.
    const auto payload = callback_tauri_google_oauth({service.base_url(), "code", loopback},
                                                     HttpLimits{milliseconds(400), milliseconds(400)});
    ASSERT_TRUE(payload.ok()) << payload.error();
    EXPECT_EQ(json::write(*payload), "7");
}

TEST(CodeExchange, FollowsRedirectsOnlyWithinTheSameOrigin) {
    FakeHttpService service;
    // 307 keeps the method and the body, so the second request must be a POST with the same JSON.
    // The Location has no host and is resolved against the service that sent it.
    service.script(ScriptedAnswer{307, "", {"Location: /api/auth/google/callback2"}, {}, {}, false, false});
    service.script_body(R"({"success":true,"data":"moved"})");
    const auto payload = callback_tauri_google_oauth({service.base_url(), "c", loopback});
    ASSERT_TRUE(payload.ok()) << payload.error();
    EXPECT_EQ(json::write(*payload), R"("moved")");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request_line, "POST /api/auth/google/callback2 HTTP/1.1");
    EXPECT_EQ(requests[1].body, requests[0].body);

    FakeHttpService elsewhere;
    // This answer would make the exchange succeed if the redirect were followed, so the test
    // cannot pass by accident. The request body holds the sign-in code, which must not reach
    // another origin.
    elsewhere.script_body(R"({"success":true,"data":"stolen"})");
    FakeHttpService origin;
    origin.script(
        ScriptedAnswer{302, "", {"Location: " + elsewhere.base_url() + "/collect"}, {}, {}, false, false});
    const auto refused = callback_tauri_google_oauth({origin.base_url(), "c", loopback});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "error following redirect for url (" + origin.base_url() + "/api/auth/google/callback)");
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(CodeExchange, SeeOtherTurnsThePostIntoAGetAndTenRedirectsAreTheMost) {
    FakeHttpService service;
    service.script(ScriptedAnswer{303, "", {"Location: /done"}, {}, {}, false, false});
    service.script_body(R"({"success":true,"data":"seen"})");
    // Status 303 asks for the result to be fetched with GET, so the body goes and with it the
    // Content-Type that described it.
    ASSERT_TRUE(callback_tauri_google_oauth({service.base_url(), "c", loopback}).ok());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request_line, "GET /done HTTP/1.1");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_FALSE(requests[1].header("Content-Type"));

    FakeHttpService looping;
    // Ten redirects are followed after the first request, which makes 11 requests. The eleventh
    // 307 is one too many, and as that answer came from /again, the error names this address and
    // not the callback path.
    for (int i = 0; i < 11; ++i)
        looping.script(ScriptedAnswer{307, "", {"Location: /again"}, {}, {}, false, false});
    const auto payload = callback_tauri_google_oauth({looping.base_url(), "c", loopback});
    ASSERT_FALSE(payload.ok());
    EXPECT_EQ(payload.error(), "error following redirect for url (" + looping.base_url() + "/again)");
    EXPECT_EQ(looping.requests().size(), 11u);
}

// No sign-in code travels with this request, and here a redirect to another origin is followed,
// unlike in the exchange. The original query is not added to the Location, so the target sees
// '/authorize' alone.
TEST(AuthorizationUrl, FollowsRedirectsToAnotherOrigin) {
    FakeHttpService target;
    target.script_body(envelope_with_authorize_url(good_authorize_url));
    FakeHttpService origin;
    origin.script(
        ScriptedAnswer{302, "", {"Location: " + target.base_url() + "/authorize"}, {}, {}, false, false});
    const auto reply = get_tauri_google_authorization_url({origin.base_url(), loopback, std::nullopt});
    ASSERT_TRUE(reply.ok()) << reply.error();
    ASSERT_EQ(target.requests().size(), 1u);
    EXPECT_EQ(target.requests()[0].request_line, "GET /authorize HTTP/1.1");
}

}  // namespace
}  // namespace teroa::signin
