/*
 * Derives a key by hashing the seed with purpose, unit, input and run in turn, each result feeding
 * the next.
 */
#include "signal/seeded_keys.h"

namespace emulon {

NoiseKey mixedKey(NoiseKey key, uint64_t part) {
    uint64_t z = key + (part + 1) * 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

NoiseKey seededKey(const UnitSeed& unitSeed, int32_t input, uint64_t run, SeededPurpose purpose) {
    NoiseKey key = mixedKey(unitSeed.seed, static_cast<uint64_t>(purpose));
    // Through uint32_t a negative number is not sign-extended: -1 mixes in as 4294967295.
    key = mixedKey(key, static_cast<uint32_t>(unitSeed.unit));
    key = mixedKey(key, static_cast<uint32_t>(input));
    return mixedKey(key, run);
}

}  // namespace emulon
