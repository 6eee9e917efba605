// Tick and time arithmetic that stays right when 32-bit values wrap.
#pragma once

#include <cstdint>

namespace emulon {

// True when tick a comes before tick b, for ticks less than 2^31 ms apart.
inline bool tickIsBefore(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

// Low 32 bits as a signed value: times arrays wrap as 32-bit arithmetic would.
inline int32_t low32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// times[i] = the low 32 bits of first + i x step, for i in [0, count). The
// running sum wraps as the product would and vectorises without a multiply.
inline void writeWrappingTimes(int32_t* times, int32_t count, int32_t first, uint32_t step) {
    auto time = static_cast<uint32_t>(first);
    for (int32_t i = 0; i < count; ++i) {
        times[i] = static_cast<int32_t>(time);
        time += step;
    }
}

}  // namespace emulon
