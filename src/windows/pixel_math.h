#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Conversions of pixel values to integers: to the nearest whole number with halves away from
// zero, saturated to the target's range, a value that is not a number giving 0. Differences of
// 32-bit values are taken in 64 bits, where they cannot overflow.
namespace teroa::windows {

inline std::int64_t round_to_i64(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // 2^63 is exactly representable; anything at or above it saturates.
    if (rounded >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (rounded <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

inline std::int32_t saturate_to_i32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

inline std::int32_t round_to_i32(double value) { return saturate_to_i32(round_to_i64(value)); }

}  // namespace teroa::windows
