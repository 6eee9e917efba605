// The randomness of a seeded unit, derived from the seed alone: every noise
// stream and every trigger search of its runs has a key that depends on
// (seed, unit, input, run, purpose) and on nothing a second run of the same
// calls could change.
#pragma once

#include <cstdint>

#include "signal/random/noise.h"

namespace emulon {

enum class SeededPurpose : uint64_t { BlockNoise = 1, StreamNoise = 2, TriggerSearch = 3 };

// A seed and the unit it belongs to (its handle).
struct UnitSeed {
    uint64_t seed;
    int32_t unit;
};

// Each part goes through a SplitMix64 finaliser in turn, so that no two
// tuples share a key but by a 64-bit collision.
NoiseKey seededKey(const UnitSeed& unitSeed, int32_t input, uint64_t run, SeededPurpose purpose);

// One more part mixed into a key.
NoiseKey mixedKey(NoiseKey key, uint64_t part);

}  // namespace emulon
