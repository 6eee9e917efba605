#include "signal/random.h"

namespace emulon {

namespace {
// Trivially constructed and destroyed, so a thread that uses it registers
// nothing with the runtime at its exit.
thread_local uint32_t tState = 1;
}  // namespace

void seedRandom(uint32_t seed) { tState = seed; }

int32_t nextRandom() {
    ThreadRandom draws;
    return draws.next();
}

ThreadRandom::ThreadRandom() : state_(tState) {}
ThreadRandom::~ThreadRandom() { tState = state_; }

}  // namespace emulon
