/*
 * Reads the time through one replaceable clock and turns instants into RFC 3339 text. The now_
 * functions get their instant from clock_now, which calls the installed Clock under clock_mutex;
 * ScopedClock swaps that Clock and puts the previous one back when destroyed. Formatting is pure
 * arithmetic: floor division splits the seconds into days and a second of day, and civil_from_days
 * turns the days into a date.
 */
#include "core/time.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace teroa {
namespace {

// Not recursive, and clock_now holds it while the Clock runs: a Clock must not call clock_now or
// create a ScopedClock, or it deadlocks.
std::mutex clock_mutex;
Clock& current_clock() {
    static Clock clock = system_now;
    return clock;
}

// Rounds down where C++ division cuts toward zero: -1 over 86400 gives -1, not 0, so the second
// before the epoch falls on day -1. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm).
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Counts from 0000-03-01 instead, so a leap day comes last in its year. Day 0 becomes 719468:
    // era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1970-01-01.
    days += 719468;
    const std::int64_t era = floor_div(days, 146097);
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

void append_padded(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

Instant system_now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Cut to 100 ns, the resolution the stored texts were made with.
    return Instant{static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec / 100 * 100)};
}

Instant clock_now() {
    std::lock_guard<std::mutex> lock(clock_mutex);
    return current_clock()();
}

// Nested ScopedClocks must end in reverse order, since each restores the clock it found.
ScopedClock::ScopedClock(Clock clock) {
    std::lock_guard<std::mutex> lock(clock_mutex);
    previous_ = std::exchange(current_clock(), std::move(clock));
}

ScopedClock::~ScopedClock() {
    std::lock_guard<std::mutex> lock(clock_mutex);
    current_clock() = std::move(previous_);
}

Instant instant_from_unix_millis(std::int64_t millis) {
    std::int64_t rest = millis % 1000;
    // Keeps the fraction positive to match the floored seconds: -1 ms becomes second -1 plus
    // 999,000,000 ns.
    if (rest < 0) rest += 1000;
    return Instant{floor_div(millis, 1000), static_cast<std::uint32_t>(rest * 1000000)};
}

std::int64_t now_unix_millis() {
    const Instant now = clock_now();
    if (now.seconds < 0) return 0;
    return now.seconds * 1000 + now.nanos / 1000000;
}

std::string now_rfc3339() { return format_rfc3339(clock_now()); }

std::string unix_millis_to_rfc3339(std::int64_t millis) {
    return format_rfc3339(instant_from_unix_millis(millis));
}

std::string format_rfc3339(Instant instant) {
    const std::int64_t days = floor_div(instant.seconds, 86400);
    std::int64_t second_of_day = instant.seconds % 86400;
    if (second_of_day < 0) second_of_day += 86400;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(days, year, month, day);
    if (year < -262143 || year > 262142) return "";

    std::string out;
    if (year >= 0 && year <= 9999) {
        append_padded(out, year, 4);
    } else {
        // A year outside four digits carries a sign: 12345 is written +12345 and -5 is written
        // -0005.
        out += year < 0 ? '-' : '+';
        append_padded(out, year < 0 ? -year : year, 4);
    }
    out += '-';
    append_padded(out, month, 2);
    out += '-';
    append_padded(out, day, 2);
    out += 'T';
    append_padded(out, second_of_day / 3600, 2);
    out += ':';
    append_padded(out, second_of_day / 60 % 60, 2);
    out += ':';
    append_padded(out, second_of_day % 60, 2);
    const std::uint32_t nanos = instant.nanos;
    if (nanos != 0) {
        out += '.';
        // Takes the shortest of the three widths that loses nothing: 120,000,000 gives .120 and
        // 1,500 gives .000001500.
        if (nanos % 1000000 == 0) {
            append_padded(out, nanos / 1000000, 3);
        } else if (nanos % 1000 == 0) {
            append_padded(out, nanos / 1000, 6);
        } else {
            append_padded(out, nanos, 9);
        }
    }
    out += "+00:00";
    return out;
}

}  // namespace teroa
