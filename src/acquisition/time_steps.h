// How many times the nanosecond interval is multiplied by ten for each time unit.
#pragma once

#include <cstdint>

namespace emulon {

// Codes 0 (fs) to 5 (s); codes above 5 count as seconds.
constexpr int32_t kTenfoldStepsPerTimeUnit[] = {15, 12, 9, 6, 3, 0};

inline int32_t tenfoldSteps(int16_t timeUnits) {
    if (timeUnits < 0) return kTenfoldStepsPerTimeUnit[0];
    if (timeUnits > 5) return 0;
    return kTenfoldStepsPerTimeUnit[timeUnits];
}

}  // namespace emulon
