#include "signal/trigger/search_random.h"

#include "signal/random/split_mix.h"

namespace emulon {

int32_t ThreadSearchRandom::draw() { return random_.next(); }

int32_t SeededSearchRandom::draw() {
    // SplitMix64: every seed, 0 included, gives a full-quality sequence.
    state_ += kSplitMixStep;
    return static_cast<int32_t>(splitMix(state_) >> 49);
}

}  // namespace emulon
