#include "signal/random.h"

namespace emulon {

namespace {
// Trivially constructed and destroyed, so a thread that uses it registers
// nothing with the runtime at its exit.
thread_local uint32_t tState = 1;
}  // namespace

void seedRandom(uint32_t seed) { tState = seed; }

int32_t nextRandom() {
    tState = tState * 214013u + 2531011u;
    return static_cast<int32_t>((tState >> 16) & 0x7FFFu);
}

}  // namespace emulon
