// How a channel turns a voltage into an ADC count.
#pragma once

#include <cstdint>

namespace emulon {

// Voltages at or beyond +-fullScale clip to maxCount / minCount (and count as
// overflow); others are quantised to one of 2 x halfScale converter levels,
// each worth `step` counts, a power of two. The levels span the counts:
// halfScale x step = -minCount = maxCount + 1. A fullScale of 0 turns every
// voltage into 0.
struct CountScale {
    float fullScale;
    int32_t halfScale;
    int32_t step;
    int16_t minCount;
    int16_t maxCount;
};

}  // namespace emulon
