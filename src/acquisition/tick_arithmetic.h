// Comparisons of tick counts that stay right when the counter wraps.
#pragma once

#include <cstdint>

namespace emulon {

// True when tick a comes before tick b, for ticks less than 2^31 ms apart.
inline bool tickIsBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace emulon
