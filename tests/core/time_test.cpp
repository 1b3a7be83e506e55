/*
 * Checks the RFC 3339 text made from Unix times, out to both ends of the supported range, and the
 * clock that a test can replace for the length of a scope.
 */
#include "core/time.h"

#include <gtest/gtest.h>

#include <limits>

namespace teroa {
namespace {

TEST(Time, UnixMillisToRfc3339) {
    struct Case {
        std::int64_t millis;
        std::string text;
    };
    // Times before the epoch round down to the earlier second, so -1 is second -1 plus 999
    // milliseconds. Years outside 0 to 9999 carry a sign, and a time out of range gives an empty
    // text.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00+00:00"},
        {1700000000123, "2023-11-14T22:13:20.123+00:00"},
        {-1, "1969-12-31T23:59:59.999+00:00"},
        {253402300799999, "9999-12-31T23:59:59.999+00:00"},
        {253402300800000, "+10000-01-01T00:00:00+00:00"},
        {-62167219200000, "0000-01-01T00:00:00+00:00"},
        {-62167219200001, "-0001-12-31T23:59:59.999+00:00"},
        {951782400000, "2000-02-29T00:00:00+00:00"},
        // The last representable day and the first beyond it.
        {8210266876799999, "+262142-12-31T23:59:59.999+00:00"},
        {8210266876800000, ""},
        {-8334601228800000, "-262143-01-01T00:00:00+00:00"},
        {-8334601228800001, ""},
        {std::numeric_limits<std::int64_t>::max(), ""},
        {std::numeric_limits<std::int64_t>::min(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unix_millis_to_rfc3339(c.millis), c.text) << c.millis;
}

// The fraction has 0, 3, 6 or 9 digits, the shortest that loses nothing: 120000000 ns prints as
// .120, not .12.
TEST(Time, FractionDigitsFollowTheResolution) {
    EXPECT_EQ(format_rfc3339({1, 0}), "1970-01-01T00:00:01+00:00");
    EXPECT_EQ(format_rfc3339({1, 120000000}), "1970-01-01T00:00:01.120+00:00");
    EXPECT_EQ(format_rfc3339({1, 123456000}), "1970-01-01T00:00:01.123456+00:00");
    EXPECT_EQ(format_rfc3339({1, 123456700}), "1970-01-01T00:00:01.123456700+00:00");
}

TEST(Time, ClockSeam) {
    {
        ScopedClock fixed([] { return Instant{1700000000, 123456700}; });
        EXPECT_EQ(now_unix_millis(), 1700000000123);
        EXPECT_EQ(now_rfc3339(), "2023-11-14T22:13:20.123456700+00:00");
    }
    {
        // Before the epoch the millisecond clock stops at 0, while the text still shows the true
        // time.
        ScopedClock before_epoch([] { return instant_from_unix_millis(-5000); });
        EXPECT_EQ(now_unix_millis(), 0);
        EXPECT_EQ(now_rfc3339(), "1969-12-31T23:59:55+00:00");
    }
    // Both scoped clocks are gone here, so this reads the system clock.
    EXPECT_GT(now_unix_millis(), 1700000000000);
    EXPECT_EQ(system_now().nanos % 100, 0u);
}

}  // namespace
}  // namespace teroa
