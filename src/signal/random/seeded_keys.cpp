/*
 * Folds purpose, unit, input and run into the seed one after another, so their order shapes the
 * key.
 */
#include "signal/random/seeded_keys.h"

#include "signal/random/split_mix.h"

namespace emulon {

// The + 1 keeps part 0 from leaving the key unstepped.
NoiseKey mixedKey(NoiseKey key, uint64_t part) { return splitMix(key + (part + 1) * kSplitMixStep); }

NoiseKey seededKey(const UnitSeed& unitSeed, int32_t input, uint64_t run, SeededPurpose purpose) {
    NoiseKey key = mixedKey(unitSeed.seed, static_cast<uint64_t>(purpose));
    key = mixedKey(key, static_cast<uint32_t>(unitSeed.unit));
    key = mixedKey(key, static_cast<uint32_t>(input));
    return mixedKey(key, run);
}

}  // namespace emulon
