/*
 * Advances one 64-bit state by a fixed step per draw and scrambles it, so a seed fixes the whole
 * sequence; the narrower draws come from the high half of each output.
 */
#pragma once
// A small deterministic generator for the random-instruction tests.

#include <cstdint>

namespace armv4t::testing {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next64() {
        // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t next() { return static_cast<std::uint32_t>(next64() >> 32); }
    // Uniform in [0, n).
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next64() >> 32) * n >> 32); }
    // below(0) and below(1) both give 0, so a one_in of 0 or 1 is always true.
    bool chance(std::uint32_t one_in) { return below(one_in) == 0; }

private:
    std::uint64_t state_;
};

}  // namespace armv4t::testing
