// A fast uniform generator of integers 0 to 32767, one state per thread.
#pragma once

#include <cstdint>

namespace emulon {

constexpr int32_t kRandomMax = 32767;

// Seeds the calling thread's generator; a thread never seeded starts from a
// fixed state.
void seedRandom(uint32_t seed);
int32_t nextRandom();

}  // namespace emulon
