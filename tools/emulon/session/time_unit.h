// The driver's time-unit codes (EMULON_TIME_FS to EMULON_TIME_S) as the
// tool labels them, with their scale from the library's own table.
#pragma once

#include <cmath>
#include <cstdint>

#include "Emulon.h"
#include "numeric/time_units.h"

namespace emulon::cli {

// Callers pass a code the driver gave, EMULON_TIME_FS to EMULON_TIME_S.
inline const char* timeUnitSymbol(int16_t code) {
    static const char* const kSymbols[kTimeUnitCount] = {"fs", "ps", "ns", "us", "ms", "s"};
    return kSymbols[code];
}

inline double secondsPerTimeUnit(int16_t code) { return std::pow(10.0, kTimeUnitExponent[code]); }

}  // namespace emulon::cli
