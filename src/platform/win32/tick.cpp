/*
 * Reads the system's millisecond tick and, from the performance counter, a time in microseconds.
 */
#include "platform/tick.h"

#include <windows.h>

namespace emulon::platform {

uint32_t systemTickCount() { return GetTickCount(); }

uint64_t systemMicroseconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    // Both always succeed on Windows XP and later.
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    const auto ticks = static_cast<uint64_t>(count.QuadPart);
    const auto perSecond = static_cast<uint64_t>(frequency.QuadPart);
    // Whole seconds are split off because ticks * 1000000 would overflow after about 21 days at 10
    // MHz. At that rate 25000000 ticks give 2000000 + 500000 = 2500000.
    return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
}

}  // namespace emulon::platform
