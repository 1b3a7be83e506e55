/*
 * Turns the date texts of usage events into instants and back, and picks the day an event is
 * stored under. Text is read strictly through a position that the small readers move forward, and
 * the parsers give no value at the first mismatch. A valid date becomes a count of days since 1970
 * and then seconds, while format_rfc3339 handles the way back to text. normalize_occurred_at joins
 * parsing and local formatting, and next_calendar_day gives the exclusive end of a day. No
 * function keeps state between calls.
 */
#include "tracking/usage_days.h"

#include <ctime>

namespace teroa::tracking {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1 to 12, because it indexes the table directly. Both
// parsers test the month earlier in the same condition, so short-circuiting keeps a bad one from
// getting here.
unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : lengths[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day last. January and February therefore
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are shifted first to round down. January
    // of year 0 becomes year -1, which gives era -1 and year 399 within it.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    // Day of the March-based year, from zero: 1 March gives 0 and 1 January gives (153 * 10 + 2) /
    // 5 = 306.
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Moves the zero point to 1970-01-01. That date has era 4, year 369 and day 306, so doe is
    // 135080 and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Reads exactly `count` digits at `pos`.
bool read_fixed(std::string_view text, std::size_t& pos, std::size_t count, unsigned& value) {
    // The length is tested before any character is read. On failure pos stays where it was, though
    // value may already be overwritten.
    if (pos + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_digit(text[pos + i])) return false;
        value = value * 10 + static_cast<unsigned>(text[pos + i] - '0');
    }
    pos += count;
    return true;
}

// Reads between `min` and `max` digits at `pos`.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t min, std::size_t max,
                 std::int64_t& value) {
    std::size_t count = 0;
    value = 0;
    // Stopping at max leaves surplus digits for the caller to reject: in "2024-123-1" the month
    // reads as 12 and the next character is "3", not "-". Unlike read_fixed, this moves pos even
    // when too few digits are found.
    while (pos < text.size() && count < max && is_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    return count >= min;
}

// Pads to two digits and keeps only the last two, so 7 gives "07" and 123 gives "23".
void append_two(std::string& out, unsigned value) {
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

bool is_date_shaped(std::string_view text) {
    if (text.size() != 10) return false;
    for (std::size_t i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            if (text[i] != '-') return false;
        } else if (!is_digit(text[i])) {
            return false;
        }
    }
    return true;
}

std::optional<Instant> parse_rfc3339(std::string_view text) {
    std::size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The end of the text is tested before text[pos++] in each of these conditions, so a truncated
    // text fails instead of being read past its end.
    if (!read_fixed(text, pos, 4, year) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    if (!read_fixed(text, pos, 2, month) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    if (!read_fixed(text, pos, 2, day) || pos >= text.size()) return std::nullopt;
    const char separator = text[pos++];
    if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
    if (!read_fixed(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    if (!read_fixed(text, pos, 2, minute) || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    if (!read_fixed(text, pos, 2, second)) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    // A leap second written as :60 is rejected as well.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::uint32_t nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            // Digits past the ninth are below a nanosecond and are dropped.
            if (digits < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos] - '0');
            // Counts dropped digits too, so a fraction longer than nine digits needs no scaling
            // below.
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".25" is read as 25 with two digits, and
        // seven more factors of ten give 250000000.
        for (std::size_t i = digits; i < 9; ++i)
            nanos *= 10;
    }

    std::int64_t offset_seconds = 0;
    // The offset is mandatory, so a date-time that ends after its seconds or fraction is not
    // accepted.
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const bool negative = text[pos++] == '-';
        unsigned offset_hours = 0, offset_minutes = 0;
        if (!read_fixed(text, pos, 2, offset_hours) || pos >= text.size() || text[pos++] != ':' ||
            !read_fixed(text, pos, 2, offset_minutes))
            return std::nullopt;
        if (offset_hours > 23 || offset_minutes > 59) return std::nullopt;
        offset_seconds = static_cast<std::int64_t>(offset_hours) * 3600 + offset_minutes * 60;
        if (negative) offset_seconds = -offset_seconds;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;

    // The offset is subtracted because local time runs ahead of UTC by that amount:
    // 2024-03-01T00:30:00+02:00 is 22:30 UTC on 29 February.
    const std::int64_t seconds =
        days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
    return Instant{seconds, nanos};
}

std::string format_local_rfc3339(Instant instant) {
    const auto seconds = static_cast<std::time_t>(instant.seconds);
    std::tm local{};
    long offset = 0;
    // If the conversion fails, the offset stays 0 and the result is UTC time marked +00:00.
    if (localtime_r(&seconds, &local) != nullptr) offset = local.tm_gmtoff;
    // The wall-clock reading is the UTC form of the instant moved by the offset; only the
    // offset text differs.
    std::string out = format_rfc3339(Instant{instant.seconds + offset, instant.nanos});
    if (out.size() < 6) return out;
    // Cuts off the six characters of an offset such as "+00:00", so this relies on format_rfc3339
    // ending in that form rather than in "Z".
    out.resize(out.size() - 6);
    // The sign is written separately, so hours and minutes are split from a positive number:
    // -12600 gives "-", 3 and 30, or "-03:30".
    const long magnitude = offset < 0 ? -offset : offset;
    out.push_back(offset < 0 ? '-' : '+');
    append_two(out, static_cast<unsigned>(magnitude / 3600));
    out.push_back(':');
    append_two(out, static_cast<unsigned>(magnitude / 60 % 60));
    return out;
}

std::string normalize_occurred_at(std::string_view occurred_at,
                                  const std::optional<std::string>& summary_date) {
    if (summary_date.has_value() && is_date_shaped(*summary_date)) {
        // Only the day is swapped and the rest is kept byte for byte: "2024-03-01T23:50:00Z" with
        // summary date "2024-03-02" is stored as "2024-03-02T23:50:00Z".
        if (occurred_at.size() >= 10 && is_date_shaped(occurred_at.substr(0, 10)))
            return *summary_date + std::string(occurred_at.substr(10));
        return *summary_date + "T00:00:00";
    }
    if (std::optional<Instant> instant = parse_rfc3339(occurred_at)) return format_local_rfc3339(*instant);
    return std::string(occurred_at);
}

// Accepts unpadded months and days and a year of one to six digits. "2024-02-28" gives
// "2024-02-29", and "2023-12-31" gives "2024-01-01".
std::optional<std::string> next_calendar_day(std::string_view text) {
    std::size_t pos = 0;
    std::int64_t year = 0, month = 0, day = 0;
    if (!read_digits(text, pos, 1, 6, year) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    if (!read_digits(text, pos, 1, 2, month) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    if (!read_digits(text, pos, 1, 2, day) || pos != text.size()) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, static_cast<unsigned>(month)))
        return std::nullopt;
    // The UTC form of the following midnight carries the date in the wanted shape.
    const std::int64_t next =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + 1;
    // The day is added and formatted entirely in UTC, so local clock changes cannot shift the
    // date.
    std::string formatted = format_rfc3339(Instant{next * 86400, 0});
    const std::size_t t = formatted.find('T');
    if (t == std::string::npos) return std::nullopt;
    formatted.resize(t);
    return formatted;
}

}  // namespace teroa::tracking
