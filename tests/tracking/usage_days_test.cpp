/*
 * Pins down the text stored for an occurrence time and the helpers that check and advance day
 * strings. A summary date of the right shape replaces the day and no zone is applied; otherwise a
 * full timestamp is rendered in local time, and other text is kept. The tables therefore run under
 * a named zone, set for one expect_cases call and then restored. The zones are POSIX TZ strings,
 * whose sign is reversed: KST-9 is nine hours ahead of UTC.
 */
#include "tracking/usage_days.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tracking_fixture.h"

namespace teroa::tracking {
namespace {

using testing::ScopedTimeZone;

struct NormalizeCase {
    std::string occurred_at;
    std::optional<std::string> summary_date;
    std::string stored;
};

void expect_cases(const char* zone, const std::vector<NormalizeCase>& cases) {
    // Must outlive the loop, since the local offset is needed on each call.
    ScopedTimeZone tz(zone);
    for (const NormalizeCase& c : cases) {
        EXPECT_EQ(normalize_occurred_at(c.occurred_at, c.summary_date), c.stored)
            << zone << ": occurredAt " << c.occurred_at << ", summaryDate "
            << c.summary_date.value_or("(none)");
    }
}

TEST(NormalizeOccurredAt, SummaryDateReplacesTheDayWhateverTheZone) {
    // When the text starts with a date shape, those ten bytes are swapped and the rest is kept as
    // it is, even " anything" or an offset that belonged to the old day. Other text, such as
    // "15:04" or "yesterday evening", loses its content and becomes midnight of the summary date.
    // Only the shape of the summary date counts, so 9999-99-99 is accepted.
    const std::vector<NormalizeCase> cases = {
        {"2025-03-01T15:04:05.123Z", "2025-03-02", "2025-03-02T15:04:05.123Z"},
        {"2025-02-28T23:59:59+09:00", "2025-03-01", "2025-03-01T23:59:59+09:00"},
        {"2025-02-28", "2025-03-01", "2025-03-01"},
        {"15:04", "2025-03-01", "2025-03-01T00:00:00"},
        {"yesterday evening", "2025-03-01", "2025-03-01T00:00:00"},
        {"", "2025-03-01", "2025-03-01T00:00:00"},
        // The tenth and eleventh bytes are the two halves of one character.
        {"2025-03-0\xC3\xA9T10:00:00Z", "2025-03-01", "2025-03-01T00:00:00"},
        {"2025-13-45 anything", "2025-03-01", "2025-03-01 anything"},
        {"2025-03-01T10:00:00Z", "9999-99-99", "9999-99-99T10:00:00Z"},
    };
    // The same table under three zones shows that no conversion takes place on this path.
    expect_cases("KST-9", cases);
    expect_cases("UTC0", cases);
    expect_cases("EST5EDT,M3.2.0,M11.1.0", cases);
}

TEST(NormalizeOccurredAt, WithoutUsableSummaryDateRendersInKoreanLocalTime) {
    // A summary date of the wrong shape, such as "2025-3-1" or an empty one, is treated as if none
    // was given. Midnight at -05:00 is 05:00 UTC and so 14:00 in Korea. A lower-case t and z are
    // accepted.
    expect_cases("KST-9", {
                              {"2025-03-01T15:04:05.123Z", std::nullopt, "2025-03-02T00:04:05.123+09:00"},
                              {"2025-03-01T15:04:05Z", "2025-3-1", "2025-03-02T00:04:05+09:00"},
                              {"2025-03-01T15:04:05Z", "", "2025-03-02T00:04:05+09:00"},
                              {"2025-03-01T23:59:59+09:00", std::nullopt, "2025-03-01T23:59:59+09:00"},
                              {"2025-03-01T00:00:00-05:00", std::nullopt, "2025-03-01T14:00:00+09:00"},
                              {"2025-03-01t15:04:05z", std::nullopt, "2025-03-02T00:04:05+09:00"},
                          });
}

TEST(NormalizeOccurredAt, UtcKeepsTheClockAndWritesAZeroOffset) {
    // Fractions are written with no digits, three, six or nine, whichever is the shortest that
    // holds the value: .000 disappears, .5 becomes .500. A tenth digit is cut off, not rounded.
    // Half past midnight at +01:00 falls on the previous UTC day, and a space may separate date
    // and time.
    expect_cases("UTC0",
                 {
                     {"2025-03-01T15:04:05Z", std::nullopt, "2025-03-01T15:04:05+00:00"},
                     {"2025-03-01T15:04:05.000Z", std::nullopt, "2025-03-01T15:04:05+00:00"},
                     {"2025-03-01T15:04:05.5Z", std::nullopt, "2025-03-01T15:04:05.500+00:00"},
                     {"2025-03-01T15:04:05.123456Z", std::nullopt, "2025-03-01T15:04:05.123456+00:00"},
                     {"2025-03-01T15:04:05.123456789Z", std::nullopt, "2025-03-01T15:04:05.123456789+00:00"},
                     {"2025-03-01T15:04:05.1234567891Z", std::nullopt, "2025-03-01T15:04:05.123456789+00:00"},
                     {"2025-03-02T00:30:00+01:00", std::nullopt, "2025-03-01T23:30:00+00:00"},
                     {"2025-03-01 15:04:05Z", std::nullopt, "2025-03-01T15:04:05+00:00"},
                 });
}

TEST(NormalizeOccurredAt, DaylightSavingZoneUsesTheOffsetOfTheInstant) {
    // The string puts the changes on the second Sunday in March and the first in November. The two
    // March 9 instants are one hour apart, yet their local clocks read 01:30 and 03:30, because
    // the hour from 02:00 is skipped.
    expect_cases("EST5EDT,M3.2.0,M11.1.0",
                 {
                     {"2025-01-15T12:00:00Z", std::nullopt, "2025-01-15T07:00:00-05:00"},
                     {"2025-07-01T12:00:00Z", std::nullopt, "2025-07-01T08:00:00-04:00"},
                     // Either side of the spring change at 02:00 local (07:00 UTC).
                     {"2025-03-09T06:30:00Z", std::nullopt, "2025-03-09T01:30:00-05:00"},
                     {"2025-03-09T07:30:00Z", std::nullopt, "2025-03-09T03:30:00-04:00"},
                     // Early UTC morning is still the previous local day.
                     {"2025-03-02T03:00:00Z", std::nullopt, "2025-03-01T22:00:00-05:00"},
                 });
}

TEST(NormalizeOccurredAt, TextsThatAreNotTimesAreStoredAsGiven) {
    // Parsing is strict, and whatever fails it is returned byte for byte. That covers a day that
    // does not exist, hour 24, a missing offset, spaces around the text, a dot without digits and
    // an offset without its colon.
    expect_cases("KST-9", {
                              {"", std::nullopt, ""},
                              {"2025-03-01", std::nullopt, "2025-03-01"},
                              {"not a time", std::nullopt, "not a time"},
                              {"2025-02-30T10:00:00Z", std::nullopt, "2025-02-30T10:00:00Z"},
                              {"2025-03-01T24:00:00Z", std::nullopt, "2025-03-01T24:00:00Z"},
                              {"2025-03-01T10:00:00", std::nullopt, "2025-03-01T10:00:00"},
                              {"2025-03-01T10:00:00Z ", std::nullopt, "2025-03-01T10:00:00Z "},
                              {" 2025-03-01T10:00:00Z", std::nullopt, " 2025-03-01T10:00:00Z"},
                              {"2025-03-01T10:00:00.Z", std::nullopt, "2025-03-01T10:00:00.Z"},
                              {"2025-03-01T10:00:00+0900", std::nullopt, "2025-03-01T10:00:00+0900"},
                          });
}

// The shape is exactly ten bytes, digits with hyphens after the fourth and sixth digit. Month 13
// passes, so a true result does not promise a real day.
TEST(DateShape, ChecksBytesOnlyNotTheCalendar) {
    EXPECT_TRUE(is_date_shaped("2025-03-01"));
    EXPECT_TRUE(is_date_shaped("2024-13-45"));
    EXPECT_TRUE(is_date_shaped("0000-00-00"));
    EXPECT_FALSE(is_date_shaped("2025-3-1"));
    EXPECT_FALSE(is_date_shaped("2025-03-011"));
    EXPECT_FALSE(is_date_shaped("2025/03/01"));
    EXPECT_FALSE(is_date_shaped("2025-03-0a"));
    EXPECT_FALSE(is_date_shaped(""));
}

TEST(NextCalendarDay, FollowsTheCalendarAndRefusesDaysThatDoNotExist) {
    struct Case {
        std::string day;
        std::optional<std::string> next;
    };
    // Unlike is_date_shaped, this needs a real day but not padding: "2025-3-1" is read and its
    // successor is written padded. The February rows cover a leap year and a common one, and
    // trailing text such as the "T" is refused.
    const std::vector<Case> cases = {
        {"2025-02-28", "2025-03-01"}, {"2024-02-28", "2024-02-29"}, {"2024-12-31", "2025-01-01"},
        {"2025-03-01", "2025-03-02"}, {"2025-3-1", "2025-03-02"},   {"2025-02-30", std::nullopt},
        {"2023-02-29", std::nullopt}, {"2025-13-01", std::nullopt}, {"2025-00-10", std::nullopt},
        {"", std::nullopt},           {"garbage", std::nullopt},    {"2025-03-01T", std::nullopt},
        {"9999-99-99", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_calendar_day(c.day), c.next) << c.day;
}

}  // namespace
}  // namespace teroa::tracking
