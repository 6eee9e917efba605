#include "signal/random/random.h"

#include "platform/thread_word.h"

namespace emulon {

namespace {

constexpr uint32_t kInitialState = 1;

// Each thread's state, kept as its difference from the initial state, so
// that a thread's word of zero is a generator never seeded.
platform::ThreadWord gState;

uint32_t threadState() { return static_cast<uint32_t>(gState.get()) ^ kInitialState; }
void keepThreadState(uint32_t state) { gState.set(state ^ kInitialState); }

}  // namespace

void seedRandom(uint32_t seed) { keepThreadState(seed); }

int32_t nextRandom() {
    ThreadRandom draws;
    return draws.next();
}

ThreadRandom::ThreadRandom() : state_(threadState()) {}
ThreadRandom::~ThreadRandom() { keepThreadState(state_); }

}  // namespace emulon
