// The fifteen input ranges: full scale in volts, by range index.
#pragma once

#include <cstdint>

namespace emulon {

constexpr int32_t kRangeCount = 15;

// Single precision, as every conversion takes F; a range of full scale F
// accepts -F to +F.
inline constexpr float kRangeTable[kRangeCount] = {
    0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f, 400.0f,
};

}  // namespace emulon
