// Inside the trigger search: one pass's fixed terms, and the two ways of
// walking its samples to the first trigger.
#pragma once

#include <atomic>
#include <cstdint>

#include "signal/trigger/search_random.h"
#include "signal/waveform.h"

namespace emulon {

struct PassFrame {
    Waveform wave;
    double startPhase;  // at the pass's start time
    double step;        // phase per sample
    int32_t shift;      // samples between a search sample and the signal it looks at
    float levels[2];    // the band level, then the threshold
    bool rising;
    int64_t last;  // the last sample within the window

    // The phase of search sample j is formed from j, not accumulated: far
    // from the tick counter's zero a small step would round away.
    double phaseOf(int64_t j) const { return startPhase + static_cast<double>(j) * step; }
    double clean(int64_t j) const { return cleanSample(wave, phaseOf(j), step, shift); }
    float sample(int64_t j, int32_t draw) const { return withNoise(clean(j), wave.amplitude, draw); }
};

struct PassEnd {
    int64_t index;  // the firing sample, the last one examined, or last + 1 when the window ran out
    bool found;
    float before;  // the firing pair's samples
    float at;
};

PassEnd walkSampleBySample(const PassFrame& frame, SearchRandom& random, const std::atomic<bool>& wanted);
PassEnd walkByEvents(const PassFrame& frame, SearchRandom& random, const std::atomic<bool>& wanted);

}  // namespace emulon
