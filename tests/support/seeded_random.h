#pragma once

#include <cstddef>
#include <cstdint>

namespace teroa::testing {

// A small xorshift generator: the same sequence for a seed on every machine, so that generated
// fixtures (and a failure found in one) repeat exactly.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

}  // namespace teroa::testing
