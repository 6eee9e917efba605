// Explicit rounding steps for arithmetic whose results are fixed bit for bit.
#pragma once

#include <cfloat>

namespace emulon {

// Where intermediates are evaluated in wider registers (x87, FLT_EVAL_METHOD
// 2) an assignment need not round them; a volatile store always does. On
// other targets these are plain conversions.
inline double roundToDouble(double x) {
    if constexpr (FLT_EVAL_METHOD == 0) {
        return x;
    } else {
        volatile double rounded = x;
        return rounded;
    }
}

inline float roundToFloat(double x) {
    if constexpr (FLT_EVAL_METHOD == 0) {
        return static_cast<float>(x);
    } else {
        volatile float rounded = static_cast<float>(x);
        return rounded;
    }
}

}  // namespace emulon
