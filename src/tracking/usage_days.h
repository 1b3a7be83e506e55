#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/time.h"

// The day texts of usage events. A stored event time's first ten characters are the local
// calendar day it counts to; the rest is the time of day as it was sent. It is never read back
// as an instant.
namespace teroa::tracking {

// Exactly ten bytes: four ASCII digits, "-", two digits, "-", two digits. No calendar check.
bool is_date_shaped(std::string_view text);

// An RFC 3339 date-time ("T", "t" or a space between date and time, "Z" or a numeric offset);
// nothing when the text is not one or names a day or time that does not exist.
std::optional<Instant> parse_rfc3339(std::string_view text);

// The instant in the machine's local time zone: date, "T", time, a fraction of 3, 6 or 9 digits
// only when it is not zero, and the local offset as +HH:MM or -HH:MM.
std::string format_local_rfc3339(Instant instant);

// The time an event is stored under, chosen so that its first ten characters are its day: a
// date-shaped summary date replaces the day of `occurred_at` (or stands alone at midnight);
// otherwise an RFC 3339 time is rendered in local time; anything else is kept as given.
std::string normalize_occurred_at(std::string_view occurred_at,
                                  const std::optional<std::string>& summary_date);

// The next day of a "%Y-%m-%d" date, written with a four-digit year and two-digit month and day;
// nothing when the text is not such a date or names a day that does not exist.
std::optional<std::string> next_calendar_day(std::string_view text);

}  // namespace teroa::tracking
