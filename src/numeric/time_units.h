// The time units of sample times and intervals: their scale, and the interval limit of each.
#pragma once

#include <cmath>
#include <cstdint>

#include "Emulon.h"
#include "numeric/rounding.h"

namespace emulon {

constexpr int32_t kTimeUnitCount = EMULON_TIME_S + 1;

// Each unit as a power of ten of seconds, by code (fs up to s).
inline constexpr int32_t kTimeUnitExponent[kTimeUnitCount] = {-15, -12, -9, -6, -3, 0};

namespace detail {
// Exact for the exponents used here: a product of exact powers, or one
// correctly rounded division.
constexpr double powerOfTen(int32_t exponent) {
    double value = 1.0;
    for (int32_t i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) value *= 10.0;
    return exponent < 0 ? 1.0 / value : value;
}

constexpr float nanosecondsPer(int32_t unit) { return static_cast<float>(powerOfTen(kTimeUnitExponent[unit] + 9)); }
}  // namespace detail

// Nanoseconds per unit, deliberately single precision: the limits below are
// defined on these values, so 1e-6f and 1e-3f must not be replaced by the
// exact powers of ten.
inline constexpr float kNanosecondsPerTimeUnit[kTimeUnitCount] = {
    detail::nanosecondsPer(EMULON_TIME_FS), detail::nanosecondsPer(EMULON_TIME_PS),
    detail::nanosecondsPer(EMULON_TIME_NS), detail::nanosecondsPer(EMULON_TIME_US),
    detail::nanosecondsPer(EMULON_TIME_MS), detail::nanosecondsPer(EMULON_TIME_S)};

// How many times a value in seconds is multiplied by ten to be in `timeUnits`;
// codes below the finest count as it, codes above seconds as seconds.
inline int32_t tenfoldSteps(int16_t timeUnits) {
    if (timeUnits < 0) return -kTimeUnitExponent[0];
    if (timeUnits >= kTimeUnitCount) return 0;
    return -kTimeUnitExponent[timeUnits];
}

// An interval (ns) below this limit keeps sampleCount sample times in
// `unit` under 2^32 - 1. Kept in double: the limit reaches about 4.3e18, and
// its integer part is exact there.
inline double timeUnitLimit(int32_t unit, int32_t sampleCount) {
    const double perSample = roundToDouble(4294967295.0 / static_cast<double>(sampleCount));
    return std::trunc(roundToDouble(static_cast<double>(kNanosecondsPerTimeUnit[unit]) * perSample));
}

}  // namespace emulon
