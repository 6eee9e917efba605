// The system millisecond tick counter: unsigned 32 bits, wrapping modulo 2^32.
#pragma once

#include <cstdint>

namespace emulon::platform {

uint32_t tickCount();

// Test seam: replaces the tick counter of the whole library (nullptr restores
// the system counter). Not exported from the shared library.
using TickSource = uint32_t (*)();
void setTickSourceForTesting(TickSource source);

// The operating system's own counter, as tickCount() reads it without a seam.
uint32_t systemTickCount();

// The same time in microseconds, for what must divide a millisecond (a unit
// clock that runs fast). With the seam in place, its tick times 1000.
uint64_t tickCountMicroseconds();
uint64_t systemMicroseconds();

}  // namespace emulon::platform
