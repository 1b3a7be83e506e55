/*
 * Checks how the service and realtime addresses are derived and which sources the page policy
 * built from them lists. service_addresses() settles both addresses first, and its result feeds
 * page_content_security_policy(). directives() then splits the policy text into a map, so a test
 * can compare a whole source list, order included.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "config/page_policy.h"

namespace teroa {
namespace {

// The policy's directives by name, each with its sources.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
    std::map<std::string, std::vector<std::string>> parsed;
    std::stringstream all(policy);
    std::string directive;
    while (std::getline(all, directive, ';')) {
        std::stringstream words(directive);
        std::string name;
        words >> name;
        // The count has to be taken before parsed[name] creates the entry, or every directive
        // would look like a duplicate.
        EXPECT_EQ(parsed.count(name), 0u) << name;
        std::vector<std::string>& sources = parsed[name];
        for (std::string word; words >> word;)
            sources.push_back(word);
    }
    return parsed;
}

// With no realtime address given, it is built from the origin: trailing slashes go, https turns
// into wss and http into ws, and /ws is added. A given address is kept as written, path included.
TEST(PagePolicy, RealtimeAddressFollowsTheServiceUnlessGiven) {
    struct Case {
        std::string origin, realtime, want_origin, want_realtime;
    };
    const std::vector<Case> cases{
        {"", "", std::string(kDefaultServiceOrigin), "wss://api.teroa.app/ws"},
        {"https://service.example//", "", "https://service.example", "wss://service.example/ws"},
        {"http://127.0.0.1:4580", "", "http://127.0.0.1:4580", "ws://127.0.0.1:4580/ws"},
        {"https://service.example", "wss://live.example/socket", "https://service.example",
         "wss://live.example/socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin + " " + c.realtime);
        const ServiceAddresses addresses = service_addresses(c.origin, c.realtime);
        EXPECT_EQ(addresses.origin, c.want_origin);
        EXPECT_EQ(addresses.realtime_url, c.want_realtime);
    }
}

TEST(PagePolicy, AllowsScriptsAndConnectionsOnlyWhereThePagesNeedThem) {
    // The repeated AAAA hash must come out once, at its first position.
    const std::vector<std::string_view> hashes{"'sha256-AAAA'", "'sha256-BBBB'", "'sha256-AAAA'"};
    auto parsed = directives(page_content_security_policy(
        hashes, service_addresses("https://service.example", "wss://live.example/ws")));
    using Sources = std::vector<std::string>;
    EXPECT_EQ(parsed["script-src"],
              (Sources{"'self'", "teroa://localhost", "'sha256-AAAA'", "'sha256-BBBB'"}));
    // The realtime entry keeps scheme and host but drops the /ws path.
    EXPECT_EQ(parsed["connect-src"],
              (Sources{"'self'", "teroa://localhost", "https://service.example", "wss://live.example"}));
    EXPECT_EQ(parsed["default-src"], (Sources{"'self'", "teroa://localhost"}));
    EXPECT_EQ(parsed["object-src"], Sources{"'none'"});
    EXPECT_EQ(parsed["frame-ancestors"], Sources{"'none'"});
    EXPECT_EQ(parsed["base-uri"], Sources{"'none'"});
    for (const auto& [name, sources] : parsed) {
        if (name == "style-src") continue;  // inline style attributes only
        for (const std::string& source : sources) {
            EXPECT_NE(source, "'unsafe-inline'") << name;
            EXPECT_NE(source, "'unsafe-eval'") << name;
            EXPECT_NE(source, "*") << name;
        }
    }
}

// A derived realtime address shares host and port with the service, yet its scheme changes from
// http to ws, so connect-src carries a second entry for port 4580.
TEST(PagePolicy, NamesTheRealtimeHostOnlyWhenItDiffers) {
    auto parsed =
        directives(page_content_security_policy({}, service_addresses("http://127.0.0.1:4580", "")));
    EXPECT_EQ(parsed["connect-src"],
              (std::vector<std::string>{"'self'", "teroa://localhost", "http://127.0.0.1:4580",
                                        "ws://127.0.0.1:4580"}));
}

}  // namespace
}  // namespace teroa
