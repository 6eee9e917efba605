// A hand-written AVX2 sine kernel that the library's kernel is timed against.
#pragma once

#include <cstdint>

namespace emulon::bench {

struct ReferenceSine {
    double startPhase;
    double phaseStep;
    float amplitude;
    float offset;
    float fullScale;
    int32_t halfScale;
    int32_t levelShift;
    int32_t maxCount;
    uint32_t noiseOffset;
    uint32_t noiseMask;
};

bool referenceSineAvailable();
// count a multiple of 8.
void referenceSineCounts(const ReferenceSine& sine, int32_t count, int16_t* out);

}  // namespace emulon::bench
