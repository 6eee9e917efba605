/*
 * Reads the monotonic clock, which setting the system's date does not move, as milliseconds or
 * microseconds.
 */
#include "platform/tick.h"

#include <time.h>

namespace emulon::platform {

uint32_t systemTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Part milliseconds are cut off: 5 s and 7900000 ns give 5007.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // low 32 bits: wraps as the Windows counter does
}

uint64_t systemMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace emulon::platform
