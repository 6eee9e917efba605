// Time-unit codes 0 (fs) to 5 (s): nanoseconds per unit and the interval limit of each.
#pragma once

#include <cmath>
#include <cstdint>

#include "instrument/rounding.h"

namespace emulon {

constexpr int32_t kTimeUnitCount = 6;

// Nanoseconds per unit, deliberately single precision: the limits below are
// defined on these values, so 1e-6f and 1e-3f must not be replaced by the
// exact powers of ten.
inline constexpr float kNanosecondsPerTimeUnit[kTimeUnitCount] = {1e-6f, 1e-3f, 1.0f, 1e3f, 1e6f, 1e9f};

// An interval (ns) below this limit keeps sampleCount sample times in
// `unit` under 2^32 - 1. Kept in double: the limit reaches about 4.3e18, and
// its integer part is exact there.
inline double timeUnitLimit(int32_t unit, int32_t sampleCount) {
    const double perSample = roundToDouble(4294967295.0 / static_cast<double>(sampleCount));
    return std::trunc(roundToDouble(static_cast<double>(kNanosecondsPerTimeUnit[unit]) * perSample));
}

}  // namespace emulon
