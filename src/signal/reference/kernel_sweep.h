// A seeded sweep of block settings, each synthesised by the kernel and by its
// previous form: the counts and clip flags must agree bit for bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "signal/block_synthesis.h"

namespace emulon::reference {

struct SweepResult {
    int64_t cases = 0;
    int64_t samples = 0;
    int64_t unequalCounts = 0;
    int64_t unequalClips = 0;
    std::string firstDifference;  // the first case that differed, described
};

// Every wave type and one outside them, recordings, a source switched off,
// each of `scales` (a converter's ranges), offsets, both couplings, 0.01 Hz to 100 GHz, 1 kS/s
// to 20 GS/s (ETS), start times days into the tick counter, and noise
// positions across 2^32.
SweepResult compareWithPrevious(SynthesisKernel kernel, const std::vector<CountScale>& scales, int64_t cases,
                                uint64_t seed);

}  // namespace emulon::reference
