// SplitMix64's step and output mix, shared by the noise streams, the seeded
// keys and the seeded trigger search.
#pragma once

#include <cstdint>

namespace emulon {

// The generator's step: the golden ratio's 64-bit fraction, odd.
constexpr uint64_t kSplitMixStep = 0x9E3779B97F4A7C15u;

// The output mix of a state: every bit of z reaches every bit of the result.
inline uint64_t splitMix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace emulon
