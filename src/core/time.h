#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The program's clock and its two text forms of an instant.
namespace teroa {

// An instant as seconds since the Unix epoch (UTC) and the nanoseconds within that second.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;  // 0..999,999,999
};

using Clock = std::function<Instant()>;

// The system clock at 100 ns resolution.
Instant system_now();

// The clock every helper reads; tests replace it with a ScopedClock.
Instant clock_now();

class ScopedClock {
public:
    explicit ScopedClock(Clock clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock previous_;
};

// A fixed instant from Unix milliseconds (for tests and for callers holding stored times).
Instant instant_from_unix_millis(std::int64_t millis);

// Milliseconds since the epoch, truncated; 0 when the clock reads before 1970.
std::int64_t now_unix_millis();
std::string now_rfc3339();
// "" when the instant cannot be represented (outside years -262143..262142).
std::string unix_millis_to_rfc3339(std::int64_t millis);
// RFC 3339 in UTC, "+00:00", with a fraction of 0, 3, 6 or 9 digits; "" when out of range.
std::string format_rfc3339(Instant instant);

}  // namespace teroa
